// pack/lz_token.h - one coded step of the LZ stream as the parsers choose it, and the decoder
// state (recent distances, last match) that decides how a match can be coded.
//
// A parser hands the block writer tokens that are already in their final form: the writer only
// turns them into symbols. Tokens obey the format's length ranges: a recent-distance match has
// 2..257 bytes, a short match 2 bytes at distance 1..256, a long match has 3..258 bytes plus one
// from distance LENGTH_BONUS_DISTANCE_1 and another from LENGTH_BONUS_DISTANCE_2.
#pragma once

#include <cstdint>

#include "unpack/lz_format.h"

enum class LzTokenKind : uint8_t {
    LITERAL,      // aux = the byte
    REPEAT_LAST,  // the last match again (symbol 258)
    RECENT,       // aux = index into the recent distances
    SHORT,        // length 2, distance up to 256
    LONG,         // length slot, distance slot
    FILTER,       // a filter record: distance = where its framed bytes start among the record
                  // bytes, length = how many; it covers no output (only the block writer sees it)
};

struct LzToken {
    LzTokenKind kind;
    uint8_t aux;
    uint16_t length;
    uint32_t distance;
};

// What the decoder remembers between matches; lastDistance is always recent[0].
struct LzMatchState {
    uint32_t recent[RECENT_DISTANCES];
    uint32_t lastLength;
};

constexpr uint32_t MAX_RECENT_LENGTH = 257;
constexpr uint32_t MAX_SHORT_DISTANCE = 256;

// The length bonus the decoder adds to a long match at this distance.
inline uint32_t LengthBonus(uint32_t distance) {
    return uint32_t(distance >= LENGTH_BONUS_DISTANCE_1) +
           uint32_t(distance >= LENGTH_BONUS_DISTANCE_2);
}
inline uint32_t MinLongLength(uint32_t distance) {
    return LONG_MATCH_MIN_LENGTH + LengthBonus(distance);
}
inline uint32_t MaxLongLength(uint32_t distance) {
    return 258 + LengthBonus(distance);
}

inline LzToken LiteralToken(uint8_t byte) {
    return {LzTokenKind::LITERAL, byte, 1, 0};
}

// Updates the state as the decoder does after this token.
inline void ApplyToken(LzMatchState& state, const LzToken& token) {
    switch (token.kind) {
    case LzTokenKind::LITERAL:
    case LzTokenKind::REPEAT_LAST:
    case LzTokenKind::FILTER:
        break;
    case LzTokenKind::RECENT:
        for (int k = token.aux; k > 0; k--)
            state.recent[k] = state.recent[k - 1];
        state.recent[0] = token.distance;
        state.lastLength = token.length;
        break;
    case LzTokenKind::SHORT:
    case LzTokenKind::LONG:
        for (int k = RECENT_DISTANCES - 1; k > 0; k--)
            state.recent[k] = state.recent[k - 1];
        state.recent[0] = token.distance;
        state.lastLength = token.length;
        break;
    }
}

// The token for a recent-distance match of `length` (2..257) with recent distance k.
inline LzToken RecentToken(const LzMatchState& state, int k, uint32_t length) {
    if (k == 0 && length == state.lastLength) {
        return {LzTokenKind::REPEAT_LAST, 0, uint16_t(length), state.recent[0]};
    }
    return {LzTokenKind::RECENT, uint8_t(k), uint16_t(length), state.recent[k]};
}

// The token for a new-distance match; length 2 needs a short distance, longer ones must lie in
// the long range for the distance.
inline LzToken NewDistanceToken(uint32_t length, uint32_t distance) {
    return {length == SHORT_MATCH_LENGTH ? LzTokenKind::SHORT : LzTokenKind::LONG, 0,
            uint16_t(length), distance};
}
