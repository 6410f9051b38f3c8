// pack/lz_optimal_parser.cpp - minimum-cost parsing of a chunk for the best levels.
//
// A forward pass over the chunk keeps, for every position, the cheapest known way to reach it
// and the decoder's match state along that way; from each reached position it tries a literal,
// every length of every recent-distance match, and every length of every match the finder
// reported. The recent distances depend on the path, so the state travels with the cheapest
// path into each position (a path that is a little dearer but would leave more useful recent
// distances is not kept). Matches of the nice length or longer are taken at once, which keeps
// runs and long repeats linear.
#include <algorithm>
#include <cstring>

#include "pack/lz_parsers.h"
#include "platform/base.h"

namespace {

constexpr uint32_t UNREACHED = 0xFFFFFFFFu;
// Matches kept per position, the longest ones: bounds the chunk's match memory (16 x 8 bytes a
// position) on data where every length has its own match.
constexpr int KEPT_MATCHES = 16;
// Bytes the parse window takes beyond the window before it moves them down: room for 32 chunks,
// so the move of a window's bytes comes once per 32 chunks.
constexpr uint32_t PARSE_WINDOW_ROOM = 1u << 20;

}  // namespace

void CollectChunkMatches(MatchFinder& finder, uint32_t endPos, uint32_t stopPos,
                         uint32_t niceLength, LzChunkMatches& chunk) {
    const uint32_t start = finder.Position();
    chunk.data = finder.Cursor();
    chunk.historyAtStart = finder.HistoryLength();
    chunk.matches.clear();
    chunk.firstMatch.clear();
    chunk.forcedLength.clear();
    std::vector<uint32_t>& firstMatch = chunk.firstMatch;
    std::vector<LzMatch>& matches = chunk.matches;
    std::vector<uint32_t>& forcedLength = chunk.forcedLength;
    LzMatch found[MAX_MATCHES_PER_SEARCH];
    while (finder.Position() < endPos) {
        const uint32_t avail = std::min(finder.Available(), stopPos - finder.Position());
        const int n = finder.FindMatches(found, std::min(avail, MAX_LONG_MATCH_LENGTH));
        firstMatch.push_back(uint32_t(matches.size()));
        matches.insert(matches.end(), found + std::max(0, n - KEPT_MATCHES), found + n);
        forcedLength.push_back(0);
        if (n == 0 || found[n - 1].length < niceLength) continue;
        // The trees compare only niceLength bytes: extend the longest match by hand.
        const uint8_t* cur = finder.Cursor() - 1;
        const uint8_t* ref = cur - found[n - 1].distance;
        const uint32_t limit = std::min(avail, MAX_LONG_MATCH_LENGTH);
        const uint32_t len = CommonLength(ref, cur, found[n - 1].length, limit);
        matches.back().length = len;
        forcedLength.back() = len;
        finder.Skip(len - 1);
        for (uint32_t k = 1; k < len; k++) {
            firstMatch.push_back(uint32_t(matches.size()));
            forcedLength.push_back(0);
        }
    }
    chunk.size = finder.Position() - start;
    firstMatch.push_back(uint32_t(matches.size()));
}

const uint8_t* LzParseWindow::Append(const uint8_t* bytes, uint32_t size) {
    KVO_ASSERT(size <= PARSE_WINDOW_ROOM);
    if (buffer.empty()) buffer.resize(WINDOW_SIZE + PARSE_WINDOW_ROOM);
    if (end + size > buffer.size()) {
        const uint32_t keep = std::min(end, WINDOW_SIZE);
        memmove(buffer.data(), buffer.data() + end - keep, keep);
        end = keep;
    }
    memcpy(buffer.data() + end, bytes, size);
    end += size;
    return buffer.data() + end - size;
}

void LzParseWindow::Skip(const uint8_t* bytes, size_t size) {
    // Only the last window of them can still be reached.
    if (size > WINDOW_SIZE) {
        bytes += size - WINDOW_SIZE;
        size = WINDOW_SIZE;
    }
    while (size > 0) {
        const uint32_t piece = uint32_t(std::min<size_t>(size, PARSE_WINDOW_ROOM));
        Append(bytes, piece);
        bytes += piece;
        size -= piece;
    }
}

void LzOptimalParser::Parse(const LzChunkMatches& chunk, const uint8_t* data,
                            const LzCostModel& costs, LzMatchState& state,
                            std::vector<LzToken>& tokens) {
    const uint32_t size = chunk.size;
    const uint32_t historyAtStart = chunk.historyAtStart;
    const std::vector<uint32_t>& firstMatch = chunk.firstMatch;
    const std::vector<LzMatch>& matches = chunk.matches;
    const std::vector<uint32_t>& forcedLength = chunk.forcedLength;
    nodes.assign(size + 1, Node{UNREACHED, 0, {}, {}});
    nodes[0].cost = 0;
    nodes[0].state = state;
    auto relax = [this](uint32_t to, uint32_t cost, uint32_t from, const LzToken& token) {
        Node& node = nodes[to];
        if (cost < node.cost) {
            node.cost = cost;
            node.from = from;
            node.token = token;
        }
    };
    uint32_t skipUntil = 0;
    for (uint32_t i = 0; i < size; i++) {
        if (i < skipUntil || nodes[i].cost == UNREACHED) continue;
        Node& node = nodes[i];
        if (i > 0) {
            node.state = nodes[node.from].state;
            ApplyToken(node.state, node.token);
        }
        const LzMatchState& st = node.state;
        const uint8_t* cur = data + i;
        const uint32_t base = node.cost;
        const uint32_t maxLength = std::min(size - i, MAX_LONG_MATCH_LENGTH);
        const uint32_t history = std::min(historyAtStart + i, WINDOW_SIZE - 1);

        relax(i + 1, base + costs.literal[cur[0]], i, LiteralToken(cur[0]));

        // Recent distances: every length from 2 up to the full match. One that reaches the nice
        // length (the forced length of this position is the finder's verdict) is taken at once.
        const uint32_t recentLimit = std::min(maxLength, MAX_RECENT_LENGTH);
        uint32_t longestRecent = 0;
        int longestRecentIndex = 0;
        for (int k = 0; k < RECENT_DISTANCES && recentLimit >= 2; k++) {
            const uint32_t d = st.recent[k];
            if (d == 0 || d > history) continue;
            const uint8_t* ref = cur - d;
            if (ref[0] != cur[0] || ref[1] != cur[1]) continue;
            const uint32_t len = CommonLength(ref, cur, 2, recentLimit);
            if (len > longestRecent) {
                longestRecent = len;
                longestRecentIndex = k;
            }
            if (forcedLength[i] != 0) continue;
            for (uint32_t l = 2; l <= len; l++) {
                relax(i + l, base + costs.RecentCost(k, l), i,
                      {LzTokenKind::RECENT, uint8_t(k), uint16_t(l), d});
            }
            if (k == 0 && st.lastLength >= 2 && st.lastLength <= len) {
                relax(i + st.lastLength, base + costs.repeatLast, i,
                      {LzTokenKind::REPEAT_LAST, 0, uint16_t(st.lastLength), d});
            }
        }

        if (forcedLength[i] != 0) {
            // Take the longest of the forced match and the recent ones, as a recent match if it is
            // at least as long.
            const LzMatch& m = matches[firstMatch[i + 1] - 1];
            uint32_t len = std::min(m.length, maxLength);
            if (longestRecent >= std::min(len, MAX_RECENT_LENGTH)) {
                const LzToken t = RecentToken(st, longestRecentIndex, longestRecent);
                relax(i + longestRecent, base + costs.RecentCost(longestRecentIndex, longestRecent),
                      i, t);
                skipUntil = i + longestRecent;
            } else {
                len = std::min(len, MaxLongLength(m.distance));
                relax(i + len,
                      base + costs.LongCost(len, m.distance, costs.DistanceCost(m.distance)), i,
                      NewDistanceToken(len, m.distance));
                skipUntil = i + len;
            }
            continue;
        }

        uint32_t shorter = 1;
        for (uint32_t j = firstMatch[i]; j < firstMatch[i + 1]; j++) {
            const uint32_t distance = matches[j].distance;
            const uint32_t len = std::min(matches[j].length, maxLength);
            bool isRecent = false;
            for (int k = 0; k < RECENT_DISTANCES; k++)
                isRecent |= st.recent[k] == distance;
            if (isRecent || len <= shorter) {
                shorter = std::max(shorter, len);
                continue;
            }
            uint32_t l = shorter + 1;
            shorter = len;
            if (l == SHORT_MATCH_LENGTH) {
                if (distance <= MAX_SHORT_DISTANCE) {
                    relax(i + 2, base + costs.shortMatch[distance - DISTANCE_BIAS], i,
                          NewDistanceToken(SHORT_MATCH_LENGTH, distance));
                }
                l++;
            }
            const uint32_t distanceCost = costs.DistanceCost(distance);
            l = std::max(l, MinLongLength(distance));
            const uint32_t top = std::min(len, MaxLongLength(distance));
            for (; l <= top; l++) {
                relax(i + l, base + costs.LongCost(l, distance, distanceCost), i,
                      NewDistanceToken(l, distance));
            }
        }
    }

    // Walk back from the end; the end is always reached (a literal reaches every next position).
    reversed.clear();
    uint32_t at = size;
    while (at > 0) {
        reversed.push_back(nodes[at].token);
        at = nodes[at].from;
    }
    for (size_t k = reversed.size(); k > 0; k--) {
        tokens.push_back(reversed[k - 1]);
        ApplyToken(state, reversed[k - 1]);
    }
}
