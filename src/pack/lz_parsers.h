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

// Minimum-cost parsing of one chunk: Collect searches every position once and keeps the matches;
// Parse may then run several times (with better prices each time) over the same chunk.
class LzOptimalParser {
public:
    // Searches from the cursor up to at least endPos (a long match may carry it a little farther,
    // but never past stopPos, where the caller writes something other than tokens).
    void Collect(MatchFinder& finder, uint32_t endPos, uint32_t stopPos, uint32_t niceLength);
    // Bytes of the collected chunk.
    const uint8_t* ChunkData() const { return data; }
    uint32_t ChunkSize() const { return size; }
    // Appends the cheapest tokens for the chunk under `costs`, starting from `state`, which it
    // leaves as after the last token.
    void Parse(const LzCostModel& costs, LzMatchState& state, std::vector<LzToken>& tokens);

private:
    struct Node {
        uint32_t cost;
        uint32_t from;
        LzToken token;
        LzMatchState state;
    };
    const uint8_t* data = nullptr;  // chunk start inside the finder's buffer
    uint32_t size = 0;
    uint32_t historyAtStart = 0;
    std::vector<uint32_t> firstMatch;  // per position, index into matches; one more at the end
    std::vector<LzMatch> matches;
    std::vector<uint32_t> forcedLength;  // a match of the nice length or longer starts here
    std::vector<Node> nodes;
    std::vector<LzToken> reversed;
};
