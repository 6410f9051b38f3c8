// pack/lz_lazy_parser.cpp - greedy and lazy parsing for the fast levels.
//
// At each position the parser prices every candidate (the four recent distances and the
// finder's matches) by the bits it saves against coding its bytes as literals, and takes the
// best. The lazy form first looks one byte further and emits a literal instead when the match
// found there saves more.
#include <algorithm>

#include "pack/lz_parsers.h"

namespace {

struct Candidate {
    int32_t gain;  // bits saved against literals, in cost units; <= 0: not worth it
    LzToken token;
};

Candidate BestCandidate(const MatchFinder& finder, const LzCostModel& costs,
                        const LzMatchState& state, const LzMatch* matches, int matchCount) {
    const uint8_t* cur = finder.Cursor() - 1;  // the finder has moved past this position
    const uint32_t avail = finder.Available() + 1;
    const uint32_t history = std::min(finder.HistoryLength() - 1, WINDOW_SIZE - 2);
    const int32_t literal = int32_t(costs.averageLiteral);
    Candidate best{0, LiteralToken(cur[0])};
    const uint32_t recentLimit = std::min(avail, MAX_RECENT_LENGTH);
    for (int k = 0; k < RECENT_DISTANCES; k++) {
        const uint32_t d = state.recent[k];
        if (d == 0 || d > history) continue;
        const uint8_t* ref = cur - d;
        if (recentLimit < 2 || ref[0] != cur[0] || ref[1] != cur[1]) continue;
        const uint32_t len = CommonLength(ref, cur, 2, recentLimit);
        const LzToken token = RecentToken(state, k, len);
        const uint32_t cost =
            token.kind == LzTokenKind::REPEAT_LAST ? costs.repeatLast : costs.RecentCost(k, len);
        const int32_t gain = int32_t(len) * literal - int32_t(cost);
        if (gain > best.gain) best = {gain, token};
    }
    for (int i = 0; i < matchCount; i++) {
        const uint32_t distance = matches[i].distance;
        uint32_t len = matches[i].length;
        uint32_t cost;
        if (len == SHORT_MATCH_LENGTH) {
            if (distance > MAX_SHORT_DISTANCE) continue;
            cost = costs.shortMatch[distance - DISTANCE_BIAS];
        } else {
            len = std::min(len, MaxLongLength(distance));
            if (len < MinLongLength(distance)) continue;
            cost = costs.LongCost(len, distance, costs.DistanceCost(distance));
        }
        const int32_t gain = int32_t(len) * literal - int32_t(cost);
        if (gain > best.gain) best = {gain, NewDistanceToken(len, distance)};
    }
    return best;
}

}  // namespace

void ParseLazy(const LzLazyParams& params, MatchFinder& finder, const LzCostModel& costs,
               LzMatchState& state, uint32_t endPos, size_t maxTokens,
               std::vector<LzToken>& tokens) {
    LzMatch matches[MAX_MATCHES_PER_SEARCH];
    bool pending = false;  // a match found one position back waits for the look-ahead
    Candidate waiting{};
    auto emit = [&](const LzToken& token) {
        tokens.push_back(token);
        ApplyToken(state, token);
    };
    while (true) {
        const uint32_t pos = finder.Position();
        if (pos >= endPos || (!pending && tokens.size() >= maxTokens)) {
            if (pending) {
                emit(waiting.token);
                finder.Skip(waiting.token.length - 1u);
            }
            return;
        }
        const uint32_t avail = finder.Available();
        const int n = finder.FindMatches(matches, std::min(avail, MAX_LONG_MATCH_LENGTH));
        const Candidate found = BestCandidate(finder, costs, state, matches, n);
        if (pending) {
            if (found.gain > waiting.gain) {
                emit(LiteralToken(finder.Cursor()[-2]));
                waiting = found;
            } else {
                emit(waiting.token);
                finder.Skip(waiting.token.length - 2u);
                pending = false;
            }
            continue;
        }
        if (found.gain <= 0) {
            emit(found.token);  // the literal
            continue;
        }
        if (!params.lazy || found.token.length >= params.niceLength) {
            emit(found.token);
            finder.Skip(found.token.length - 1u);
            continue;
        }
        waiting = found;
        pending = true;
    }
}
