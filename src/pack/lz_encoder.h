// pack/lz_encoder.h - the LZ encoder: packs entries into the LZ stream that LzDecoder reads.
//
// One encoder serves a whole archive, as one decoder does on the other side. Each entry's packed
// bytes are complete on their own (they start at a byte boundary and end with the entry-end
// mark); a solid entry goes on from the previous entry's window, recent distances, low-distance
// state and tables, exactly as the decoder carries them over.
//
// Levels: 1 greedy over short hash chains; 2 and 3 lazy over longer chains (3 is the default);
// 4 and 5 minimum-cost parsing over binary trees, priced with the previous block's codes, 5
// with deeper searches and the prices refined over three passes per block. At 5 the stretches
// that content-chosen filters transform go into PPM blocks (their records as escape sequences)
// instead of LZ blocks: filtered code, pixels and samples pack markedly smaller that way.
//
// At levels 4-5 the match finder collects the matches of a chunk of positions before the parser
// prices its paths; with a thread borrowed (SetThreadLender) the finder collects the next chunk
// on it while the parser (and the block writer and PPM coder behind it) works on the last.
//
// Memory: about 32 MiB at levels 1-3 and 80 MiB at levels 4-5 (measured peak), whatever the
// entry sizes: the window buffer, the match index and, for 4-5, one chunk of parse state; at 5
// the PPM model's FILTERED_PPM_PARAMS memory on top once a filtered stretch comes.
// Init must come before the first EncodeEntry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/filter_choice.h"
#include "pack/filter_records.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_cost_model.h"
#include "pack/lz_parsers.h"
#include "pack/match_finder.h"
#include "pack/pack_progress.h"
#include "pack/ppm_encoder.h"
#include "pack/run_ahead.h"

constexpr int LZ_LEVEL_FASTEST = 1;
constexpr int LZ_LEVEL_DEFAULT = 3;
constexpr int LZ_LEVEL_BEST = 5;
// The first level of the optimal parser, whose match finder can run ahead (SetThreadLender).
constexpr int LZ_LEVEL_OPTIMAL = 4;
// What the finder running ahead takes beyond the encoder: the parser's own copy of the window
// (5 MiB) and a second chunk of matches (4.3 MiB at 16 a position, the most it keeps).
constexpr uint32_t AHEAD_FINDER_MEMORY_MIB = 10;

class LzEncoder {
public:
    // Prepares the encoder for `level` (clamped to 1..5); the next entry may not be solid.
    void Init(int level);

    // Replaces `out` with the packed bytes of one entry of `size` bytes. With solidContinue the
    // entry continues the stream of the previous EncodeEntry call (the archive marks it solid);
    // otherwise it starts afresh. The decoder unpacks it given the same order of entries and
    // `size` as the unpacked size. Empty entries are allowed (a few bytes of output).
    void EncodeEntry(const uint8_t* data, size_t size, bool solidContinue,
                     std::vector<uint8_t>& out);

    // Filters for the next entries (default: none). Filters are chosen by content
    // only from LZ_LEVEL_DEFAULT on; a forced filter applies at every level. The encoder packs each
    // filtered stretch transformed and sends the record that makes the decoder turn it back.
    void SetFilters(const FilterOption& option) { filterOption = option; }

    // Whether a later entry may continue the stream of the next entries (default: yes). Without
    // that nothing can match into an entry once it is packed, so the PPM-coded bytes that end it
    // are never indexed.
    void SetStreamGoesOn(bool goesOn) { streamGoesOn = goesOn; }

    // Another encoder (PPM) writes the next entry of this solid stream: appends to `out` what ends
    // the LZ block for it. The bytes of such entries are not in this encoder's history, so the
    // next LZ entry only looks back into itself; recent distances stay, as they do in the decoder.
    void HandOver(std::vector<uint8_t>& out);

    // The PPM encoder of this stream. Whoever writes PPM blocks into the stream must use this one:
    // the decoder has one model and one escape byte, and the filtered stretches go through it too.
    PpmEncoder& Ppm();

    // Reports the bytes of the entry consumed, per parsed chunk or block of the LZ coder and per
    // PACK_PROGRESS_STEP of the PPM blocks (this encoder's PPM encoder reports to it too).
    void SetProgress(PackProgress hook);

    // Where the match finder borrows a thread to run a chunk ahead of the parser on (default:
    // nowhere), from the next entry that starts a stream on. At the optimal levels, in entries of
    // more than one chunk, the encoder asks between chunks: it takes a thread when one is free and
    // gives it back when it is wanted. The packed bytes are the same either way. Takes
    // AHEAD_FINDER_MEMORY_MIB more.
    void SetThreadLender(ThreadLender* threads) { lender = threads; }

private:
    // What the match finder hands the parser next. The finder's steps depend only on the entry,
    // the plan of its PPM segments and the finder's own state, never on what the parser decides,
    // which is what lets the finder run ahead.
    struct FinderStep {
        enum class Kind : uint8_t {
            CHUNK,        // parse the collected chunk
            PPM_SEGMENT,  // write the next PPM segment: it starts here
            LAZY,         // parse lazily up to lazyEnd (the lazy parser searches as it goes, so it
                          // never runs on a finder that is ahead)
        };
        Kind kind = Kind::CHUNK;
        uint32_t lazyEnd = 0;
        LzChunkMatches chunk;
        std::vector<uint8_t> bytes;  // the chunk's bytes, copied when the finder runs ahead
    };

    // Filtered stretches next to each other that go into one PPM block.
    struct PpmSegment {
        size_t start;  // entry offsets
        size_t end;
        size_t firstStretch;  // index range in `stretches`
        size_t endStretch;
        PpmParams params;
    };

    bool FindNextStep(FinderStep& step);
    bool FindAheadStep(int slot);
    void AppendEntryBytes();
    void TakeStep(FinderStep& step, BitOutput& bits, std::vector<uint8_t>& out);
    void ParseChunk(const FinderStep& step, BitOutput& bits);
    void PlanPpmSegments();
    void WritePpmSegment(BitOutput& bits, std::vector<uint8_t>& out);
    void WriteTokens(BitOutput& bits);
    void InsertFilterRecords();
    void PriceNextBlock(const uint8_t* data, uint32_t size);

    int level = LZ_LEVEL_DEFAULT;
    bool optimal = false;
    int passes = 1;
    uint32_t niceLength = 0;
    LzLazyParams lazyParams{};
    MatchFinder finder;
    LzBlockWriter writer;
    LzCostModel costs{};
    LzMatchState state{};
    LzOptimalParser optimalParser;
    FinderStep steps[AHEAD_SLOTS];  // one only, unless the finder runs ahead
    ThreadLender* lender = nullptr;
    // Whether this stream's parser reads its own copy of the window, which the finder running
    // ahead needs; it must then hold every byte since the stream's start, so it is chosen when
    // the stream starts.
    bool streamFindsAhead = false;
    LzParseWindow parseWindow;
    std::vector<LzToken> tokens;

    FilterOption filterOption{FilterMode::NONE, 0};
    FilterRecordWriter filterRecords;
    std::vector<FilterStretch> stretches;  // of the current entry
    size_t nextStretch = 0;                // the first one without a record yet
    size_t tokensAt = 0;                   // entry offset of the first byte `tokens` cover
    std::vector<uint8_t> recordBytes;      // framed records of the current tokens
    std::vector<LzToken> withRecords;
    std::vector<uint8_t> filtered;       // the entry with its stretches transformed
    const uint8_t* entryData = nullptr;  // the entry as it is packed (filtered)
    size_t entrySize = 0;
    std::vector<PpmSegment> ppmSegments;  // of the current entry
    size_t segmentToWrite = 0;            // the parser's next one
    // The finder's side (FindNextStep): with the finder ahead, only its thread touches these.
    size_t fed = 0;            // bytes of the entry appended to the finder
    uint32_t findEnd = 0;      // the finder's steps stop here until more bytes are appended
    size_t parsedOffset = 0;   // entry offset of the match finder's cursor
    size_t nextSegment = 0;    // the next PPM segment that the finder meets
    uint32_t ppmSkipLeft = 0;  // bytes of the last segment not yet skipped by the match finder
    bool endedInPpm = false;   // the entry's last PPM block ended the entry
    bool allAppended = false;  // the match finder holds the entry's last bytes
    bool allFound = false;     // the finder has made the entry's last step
    bool streamGoesOn = true;
    std::unique_ptr<PpmEncoder> ppm;
    std::unique_ptr<LzEncoder> trialEncoder;  // packs the samples of filter choices
    std::vector<uint8_t> escapeRecord;
    bool handedOver = false;  // entries of another encoder came after the history
    PackProgress progress;
};
