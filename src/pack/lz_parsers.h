// pack/lz_parsers.h - the two ways the LZ encoder turns bytes into tokens: a lazy parser over
// hash chains for the fast levels and a cost-based optimal parser over binary trees for the best.
//
// Both start at the match finder's cursor with the decoder's match state, append tokens that
// cover every byte up to where they stop, and leave the cursor and the state right after the
// last token. Token prices come from an LzCostModel.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/lz_cost_model.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"

struct LzLazyParams {
    bool lazy;            // look one position ahead before taking a match
    uint32_t niceLength;  // a match this long is taken at once
};

// Parses from the cursor until it reaches endPos or `tokens` holds maxTokens.
void ParseLazy(const LzLazyParams& params, MatchFinder& finder, const LzCostModel& costs,
               LzMatchState& state, uint32_t endPos, size_t maxTokens,
               std::vector<LzToken>& tokens);

// The matches that the finder reported over one chunk of positions: what minimum-cost parsing
// needs of the finder. Collecting them depends on nothing the parse decides, so the finder may
// collect the next chunk while the parser works on this one.
struct LzChunkMatches {
    const uint8_t* data = nullptr;  // the chunk's bytes in the finder's buffer, as collected
    uint32_t size = 0;
    uint32_t historyAtStart = 0;       // how far matches may reach back from the chunk's first byte
    std::vector<uint32_t> firstMatch;  // per position, index into matches; one more at the end
    std::vector<LzMatch> matches;
    std::vector<uint32_t> forcedLength;  // a match of the nice length or longer starts here
};

// Searches every position from the cursor up to at least endPos (a long match may carry it a
// little farther, but never past stopPos, where the caller writes something other than tokens).
void CollectChunkMatches(MatchFinder& finder, uint32_t endPos, uint32_t stopPos,
                         uint32_t niceLength, LzChunkMatches& chunk);

// A copy of the stream's last window and the chunk being parsed, for a parser that cannot read
// the finder's buffer because the finder has moved on (and may have moved the buffer's bytes):
// recent-distance matches reach back into the window.
class LzParseWindow {
public:
    void Reset() { end = 0; }
    // Appends the next bytes of the stream (at most one chunk with its longest match); returns
    // where they now are, valid until the next Append or Skip.
    const uint8_t* Append(const uint8_t* bytes, uint32_t size);
    // Appends bytes of the stream that are not parsed (any number).
    void Skip(const uint8_t* bytes, size_t size);

private:
    std::vector<uint8_t> buffer;
    uint32_t end = 0;
};

// Minimum-cost parsing of a collected chunk; it may run several times (with better prices each
// time) over the same chunk.
class LzOptimalParser {
public:
    // Appends the cheapest tokens for `chunk` (whose bytes are at `data`, with the stream's
    // history before them) under `costs`, starting from `state`, which it leaves as after the
    // last token.
    void Parse(const LzChunkMatches& chunk, const uint8_t* data, const LzCostModel& costs,
               LzMatchState& state, std::vector<LzToken>& tokens);

private:
    struct Node {
        uint32_t cost;
        uint32_t from;
        LzToken token;
        LzMatchState state;
    };
    std::vector<Node> nodes;
    std::vector<LzToken> reversed;
};
