// pack/lz_encoder.cpp - drives the match finder, the parsers and the block writer over an entry.
#include "pack/lz_encoder.h"

#include <algorithm>
#include <cstring>

#include "pack/filter_transforms.h"
#include "platform/base.h"

namespace {

struct LevelSettings {
    MatchIndexKind index;
    uint32_t searchDepth;
    uint32_t niceLength;
    bool lazy;
    int passes;  // optimal parsing passes per block; 0 for the lazy parser
};

// Checked with bench/lz_bench on the corpus (2026-12): -m3 runs 1.5-5 times as fast as xz -6;
// -m5 (with its PPM-coded filtered stretches) packs the corpus 29% smaller than gzip -9 and 3%
// smaller than xz -9.
constexpr LevelSettings LEVELS[5] = {
    {MatchIndexKind::HASH_CHAINS, 2, 32, false, 0},
    {MatchIndexKind::HASH_CHAINS, 16, 64, true, 0},
    {MatchIndexKind::HASH_CHAINS, 48, 128, true, 0},
    {MatchIndexKind::BINARY_TREES, 32, 96, false, 1},
    {MatchIndexKind::BINARY_TREES, 96, 192, false, 3},
};

// Tokens per block of the lazy parser; the writer merges blocks whose statistics match.
constexpr size_t LAZY_BLOCK_TOKENS = 16384;
// Positions per block of the optimal parser; the writer merges blocks whose statistics match.
// Blocks this short follow the changes between the sections of programs: on the corpus's x86
// class (2026-12) the bytes that -m5 packs with LZ shrank 3.4% from blocks of 256 KiB (64 KiB:
// 2.6%, 16 KiB: 3.2%, 8 KiB: 1.9%).
constexpr uint32_t OPTIMAL_CHUNK = 1u << 15;
// Bytes kept ahead of the parsers until the entry's last bytes are in: the longest match plus
// the binary trees' look-ahead.
constexpr uint32_t LOOKAHEAD_MARGIN = 512;

// The PPM model for filtered stretches at the best level, or order 0 for LZ. Measured on the
// corpus classes (2026-12, 64 MiB model; sizes of the filtered bytes alone): x86 code after the
// call filter packs 8% smaller than with LZ at -m5 at order 16 (12: 0.5% larger, 22: 0.5%);
// delta-filtered pixels 0.965 and samples 0.909 of xz -9 with its delta filter at order 6
// (4 and 8 are within 1% either way). A 64 MiB model, as for text, fits every 32-bit installer.
PpmParams FilteredPpmParams(StandardFilterType type) {
    switch (type) {
    case FILTER_X86_CALL:
    case FILTER_X86_CALL_JUMP:
        return {16, 64};
    case FILTER_DELTA:
    case FILTER_RGB:
    case FILTER_AUDIO:
        return {6, 64};
    default:
        return {0, 0};
    }
}

static_assert(LEVELS[LZ_LEVEL_OPTIMAL - 1].passes > 0 && LEVELS[LZ_LEVEL_OPTIMAL - 2].passes == 0,
              "LZ_LEVEL_OPTIMAL is the first level of the optimal parser");

}  // namespace

void LzEncoder::Init(int newLevel) {
    level = std::clamp(newLevel, LZ_LEVEL_FASTEST, LZ_LEVEL_BEST);
    const LevelSettings& s = LEVELS[level - 1];
    finder.Init({s.index, s.searchDepth, s.niceLength});
    optimal = s.passes > 0;
    passes = s.passes;
    niceLength = s.niceLength;
    lazyParams = {s.lazy, s.niceLength};
    writer.Reset();
    state = {};
    handedOver = false;
}

void LzEncoder::PriceNextBlock(const uint8_t* data, uint32_t size) {
    if (writer.TablesValid()) {
        costs.FromLengths(writer.Lengths());
    } else {
        costs.FromGuess(data, size);
    }
}

void LzEncoder::WriteTokens(BitOutput& bits) {
    if (nextStretch < stretches.size()) {
        InsertFilterRecords();
        writer.WriteBlock(bits, withRecords.data(), withRecords.size(), recordBytes.data());
    } else {
        writer.WriteBlock(bits, tokens.data(), tokens.size());
    }
    for (const LzToken& t : tokens)
        tokensAt += t.length;
    tokens.clear();
}

// Each record goes right before the token that covers the first byte of its stretch, so its
// start offset is below the longest match and the decoder never meets a stretch that began
// before its record.
void LzEncoder::InsertFilterRecords() {
    withRecords.clear();
    recordBytes.clear();
    size_t at = tokensAt;
    for (const LzToken& t : tokens) {
        while (nextStretch < stretches.size() && stretches[nextStretch].start < at + t.length) {
            const size_t from = recordBytes.size();
            filterRecords.Append(stretches[nextStretch],
                                 uint32_t(stretches[nextStretch].start - at), recordBytes);
            withRecords.push_back(
                {LzTokenKind::FILTER, 0, uint16_t(recordBytes.size() - from), uint32_t(from)});
            nextStretch++;
        }
        withRecords.push_back(t);
        at += t.length;
    }
}

PpmEncoder& LzEncoder::Ppm() {
    if (!ppm) {
        ppm = std::make_unique<PpmEncoder>();
        ppm->SetProgress(progress);
    }
    return *ppm;
}

void LzEncoder::SetProgress(PackProgress hook) {
    progress = std::move(hook);
    if (ppm) ppm->SetProgress(progress);
}

// Content-chosen filters only: their stretches are code, pixels or samples, where PPM wins; a
// forced filter may be over anything. Runs before the stretches are transformed.
void LzEncoder::PlanPpmSegments() {
    ppmSegments.clear();
    if (level < LZ_LEVEL_BEST || filterOption.mode != FilterMode::AUTO) return;
    for (size_t k = 0; k < stretches.size(); k++) {
        FilterStretch& s = stretches[k];
        // The choice by LZ trials often takes calls and jumps; under PPM the call filter alone
        // packs the corpus's x86 class 0.8% smaller (2026-12).
        if (s.type == FILTER_X86_CALL_JUMP) s.type = FILTER_X86_CALL;
        const PpmParams params = FilteredPpmParams(s.type);
        if (params.order == 0) continue;
        if (!ppmSegments.empty()) {
            PpmSegment& last = ppmSegments.back();
            if (last.end == s.start && last.endStretch == k && last.params.order == params.order &&
                last.params.memoryMiB == params.memoryMiB) {
                last.end += s.length;
                last.endStretch = k + 1;
                continue;
            }
        }
        ppmSegments.push_back({s.start, s.start + s.length, k, k + 1, params});
    }
}

// The segment starts at the cursor: the LZ block ends, a PPM block takes the segment's records
// (each right before its stretch, so its start offset is 0) and bytes, and ends with a new table
// block or with the entry. The match finder skips the segment: its bytes stay in the decoder's
// window, so later matches may reach into them.
void LzEncoder::WritePpmSegment(BitOutput& bits, std::vector<uint8_t>& out) {
    const PpmSegment& segment = ppmSegments[segmentToWrite++];
    if (!tokens.empty()) WriteTokens(bits);
    writer.EndForOtherBlock(bits);
    bits.AlignToByte();
    PpmEncoder& coder = Ppm();
    const uint8_t* bytes = entryData + segment.start;
    const size_t size = segment.end - segment.start;
    coder.BeginBlock(segment.params, false, bytes, size, out);
    for (size_t k = segment.firstStretch; k < segment.endStretch; k++) {
        escapeRecord.assign(1, uint8_t(PPM_ESCAPE_FILTER));
        filterRecords.Append(stretches[k], 0, escapeRecord);
        coder.PutEscapeSequence(escapeRecord.data(), escapeRecord.size());
        coder.PutBytes(entryData + stretches[k].start, stretches[k].length);
    }
    coder.EndBlock(segment.end == entrySize ? PPM_ESCAPE_ENTRY_END : PPM_ESCAPE_NEW_TABLE);
    nextStretch = segment.endStretch;
    tokensAt = segment.end;
    if (streamFindsAhead) parseWindow.Skip(bytes, size);
}

void LzEncoder::AppendEntryBytes() {
    while (fed < entrySize) {
        const size_t taken = finder.Append(entryData + fed, entrySize - fed);
        if (taken == 0) break;
        fed += taken;
    }
    // Bytes stay ahead of the steps until the entry's last bytes are in.
    allAppended = fed == entrySize;
    findEnd = finder.Position() + finder.Available() - (allAppended ? 0 : LOOKAHEAD_MARGIN);
}

bool LzEncoder::FindNextStep(FinderStep& step) {
    while (true) {
        const uint32_t before = finder.Position();
        if (before >= findEnd) {
            if (allAppended) return false;
            AppendEntryBytes();
            continue;
        }
        // Where the next PPM segment starts, as a finder position (no match may run into it).
        uint32_t stopPos = UINT32_MAX;
        if (nextSegment < ppmSegments.size()) {
            stopPos = before + uint32_t(ppmSegments[nextSegment].start - parsedOffset);
        }
        if (ppmSkipLeft > 0) {
            // The finder indexes a segment's bytes only where later matches may reach them: in
            // its last window, and only when something follows. Skipping a window of positions
            // costs as much as a quarter of its LZ parse.
            // A segment that ends the stream is reached by nothing.
            const uint32_t n = std::min(ppmSkipLeft, findEnd - before);
            const uint32_t unreachable =
                endedInPpm && !streamGoesOn ? n
                : ppmSkipLeft > WINDOW_SIZE ? std::min(n, ppmSkipLeft - WINDOW_SIZE)
                                            : 0;
            if (unreachable > 0) {
                finder.Drop(unreachable);
            } else if (endedInPpm && allAppended) {
                // Entered only if the next entry continues this stream (EncodeEntry).
                finder.Defer(n);
            } else {
                finder.Skip(n);
            }
            ppmSkipLeft -= unreachable > 0 ? unreachable : n;
            parsedOffset += finder.Position() - before;
            continue;
        }
        if (stopPos == before) {
            const PpmSegment& segment = ppmSegments[nextSegment++];
            endedInPpm = segment.end == entrySize;
            ppmSkipLeft = uint32_t(segment.end - segment.start);
            step.kind = FinderStep::Kind::PPM_SEGMENT;
            return true;
        }
        if (!optimal) {
            KVO_ASSERT(ppmSegments.empty());  // the lazy parser's matches may run past a stop
            step.kind = FinderStep::Kind::LAZY;
            step.lazyEnd = findEnd;
            return true;
        }
        CollectChunkMatches(finder, std::min({findEnd, stopPos, before + OPTIMAL_CHUNK}), stopPos,
                            niceLength, step.chunk);
        if (streamFindsAhead) step.bytes.assign(step.chunk.data, step.chunk.data + step.chunk.size);
        parsedOffset += finder.Position() - before;
        step.kind = FinderStep::Kind::CHUNK;
        return true;
    }
}

// On the borrowed thread: the next step, unless the thread is wanted back or the entry is done.
bool LzEncoder::FindAheadStep(int slot) {
    if (!lender->Wanted()) {
        if (FindNextStep(steps[slot])) return true;
        allFound = true;
    }
    lender->Return();
    return false;
}

void LzEncoder::ParseChunk(const FinderStep& step, BitOutput& bits) {
    const LzChunkMatches& chunk = step.chunk;
    const uint32_t size = chunk.size;
    const uint8_t* data =
        streamFindsAhead ? parseWindow.Append(step.bytes.data(), size) : chunk.data;
    PriceNextBlock(data, size);
    // The first block of a stream has only guessed prices: give it a second pass.
    const int runs = writer.TablesValid() ? passes : std::max(passes, 2);
    const LzMatchState start = state;
    // The code lengths behind the prices, when they come from lengths. A pass under the prices of
    // the one before parses as that one did: once the lengths come back the same, the passes
    // are done, with the same tokens.
    uint8_t pricedBy[CODE_LENGTHS_TOTAL];
    bool pricedByLengths = writer.TablesValid();
    if (pricedByLengths) memcpy(pricedBy, writer.Lengths(), CODE_LENGTHS_TOTAL);
    for (int run = 0; run < runs; run++) {
        if (run > 0) {
            uint8_t lengths[CODE_LENGTHS_TOTAL];
            BuildBlockLengths(tokens.data(), tokens.size(), lengths);
            if (pricedByLengths && memcmp(lengths, pricedBy, CODE_LENGTHS_TOTAL) == 0) break;
            costs.FromLengths(lengths);
            memcpy(pricedBy, lengths, CODE_LENGTHS_TOTAL);
            pricedByLengths = true;
            tokens.clear();
            state = start;
        }
        optimalParser.Parse(chunk, data, costs, state, tokens);
    }
    WriteTokens(bits);
    if (progress) progress(size);
}

void LzEncoder::TakeStep(FinderStep& step, BitOutput& bits, std::vector<uint8_t>& out) {
    switch (step.kind) {
    case FinderStep::Kind::CHUNK:
        ParseChunk(step, bits);
        break;
    case FinderStep::Kind::PPM_SEGMENT:
        WritePpmSegment(bits, out);
        break;
    case FinderStep::Kind::LAZY: {
        const uint32_t before = finder.Position();
        if (tokens.empty())
            PriceNextBlock(finder.Cursor(), std::min<uint32_t>(finder.Available(), 1u << 16));
        ParseLazy(lazyParams, finder, costs, state, step.lazyEnd, LAZY_BLOCK_TOKENS, tokens);
        if (tokens.size() >= LAZY_BLOCK_TOKENS) WriteTokens(bits);
        if (progress) progress(finder.Position() - before);
        break;
    }
    }
}

void LzEncoder::HandOver(std::vector<uint8_t>& out) {
    BitOutput bits(out);
    writer.EndForOtherBlock(bits);
    bits.Finish();
    handedOver = true;
}

void LzEncoder::EncodeEntry(const uint8_t* data, size_t size, bool solidContinue,
                            std::vector<uint8_t>& out) {
    out.clear();
    if (!solidContinue || handedOver) {
        finder.ResetStream();
        streamFindsAhead = lender != nullptr && optimal;
        parseWindow.Reset();
    }
    if (!solidContinue) {
        writer.Reset();
        filterRecords.Reset();
        state = {};
    } else if (!handedOver) {
        finder.EnterWaiting();  // the end of a PPM segment that ended the previous entry
    }
    if (!solidContinue && ppm) ppm->ResetStream();
    handedOver = false;
    stretches.clear();
    if (filterOption.mode != FilterMode::AUTO || level >= LZ_LEVEL_DEFAULT) {
        if (filterOption.mode == FilterMode::AUTO && !trialEncoder) {
            trialEncoder = std::make_unique<LzEncoder>();
            trialEncoder->Init(LZ_LEVEL_FASTEST);
        }
        PlanFilters(data, size, filterOption, stretches, trialEncoder.get());
    }
    nextStretch = 0;
    tokensAt = 0;
    PlanPpmSegments();
    if (!stretches.empty()) {
        filtered.assign(data, data + size);
        ApplyInverseFilters(filtered.data(), stretches);
        data = filtered.data();
    }
    entryData = data;
    entrySize = size;
    segmentToWrite = 0;
    fed = 0;
    findEnd = finder.Position();
    parsedOffset = 0;
    nextSegment = 0;
    ppmSkipLeft = 0;
    endedInPpm = false;
    allAppended = false;
    allFound = false;
    BitOutput bits(out);
    // The steps are the same whichever thread finds them, and the finder may change threads
    // between any two. A chunk's worth of entry or less leaves nothing to overlap.
    const bool mayRunAhead = streamFindsAhead && size > OPTIMAL_CHUNK;
    while (!allFound) {
        if (mayRunAhead && lender->Borrow()) {
            RunAhead([this](int slot) { return FindAheadStep(slot); },
                     [this, &bits, &out](int slot) { TakeStep(steps[slot], bits, out); });
        } else if (FindNextStep(steps[0])) {
            TakeStep(steps[0], bits, out);
        } else {
            allFound = true;
        }
    }
    if (!endedInPpm) {
        // A stream without valid tables needs a table block even for no tokens at all.
        if (!tokens.empty() || !writer.TablesValid()) WriteTokens(bits);
        writer.EndEntry(bits);
    }
    bits.Finish();
}
