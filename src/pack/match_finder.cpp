// pack/match_finder.cpp - hash-chain and binary-tree match search over a sliding 4 MiB window.
#include "pack/match_finder.h"

#include <algorithm>
#include <cstring>

#include "platform/base.h"
#include "unpack/lz_format.h"

namespace {

// Bytes appended per call at most; the buffer holds the window behind the cursor plus this.
constexpr uint32_t APPEND_CHUNK = 1u << 20;
// Zero bytes after the buffer so that 4-byte hash reads near its end stay inside.
constexpr uint32_t BUFFER_SLACK = 16;
// 2^20 buckets of 4-byte hashes, one per four positions of a full window.
constexpr int HASH4_BITS = 20;
constexpr int HASH3_BITS = 16;
// The farthest a match may reach. One short of the window: the index keeps one slot per window
// position, and the slot of the position exactly WINDOW_SIZE back is the cursor's own.
constexpr uint32_t MAX_DISTANCE = WINDOW_SIZE - 1;

uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint32_t Hash4(const uint8_t* p) {
    return (Read32(p) * 0x9E3779B1u) >> (32 - HASH4_BITS);
}
uint32_t Hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) * 0x9E3779B1u) >>
           (32 - HASH3_BITS);
}
uint32_t Hash2(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

}  // namespace

void MatchFinder::Init(const MatchFinderParams& p) {
    KVO_ASSERT(p.niceLength >= 4 && p.searchDepth >= 1);
    params = p;
    buffer.assign(WINDOW_SIZE + APPEND_CHUNK + BUFFER_SLACK, 0);
    bufferEnd = 0;
    bufferStartPos = cursor = entered = streamStart = 1;
    head4.assign(size_t{1} << HASH4_BITS, 0);
    head3.assign(size_t{1} << HASH3_BITS, 0);
    head2.assign(size_t{1} << 16, 0);
    links.assign(size_t{WINDOW_SIZE} * (p.kind == MatchIndexKind::BINARY_TREES ? 2 : 1), 0);
}

void MatchFinder::ResetStream() {
    // The buffer drops the old stream too. How much room it has decides how much of the new data
    // the first Append takes, and with it where the encoder cuts its blocks: a new stream must
    // pack the same after any history.
    const uint32_t ahead = bufferEnd - Offset(cursor);
    memmove(buffer.data(), buffer.data() + Offset(cursor), ahead);
    bufferStartPos = cursor;
    bufferEnd = ahead;
    streamStart = cursor;
    entered = cursor;
}

void MatchFinder::Drop(uint32_t count) {
    KVO_ASSERT(count <= Available());
    cursor += count;
    entered = std::max(entered, cursor);
}

void MatchFinder::Defer(uint32_t count) {
    KVO_ASSERT(count <= Available());
    cursor += count;
}

uint32_t MatchFinder::HistoryLength() const {
    return std::min({cursor - streamStart, cursor - bufferStartPos, MAX_DISTANCE});
}

uint32_t MatchFinder::Lookahead() const {
    return params.kind == MatchIndexKind::BINARY_TREES ? params.niceLength : 4;
}

size_t MatchFinder::Append(const uint8_t* data, size_t size) {
    KVO_ASSERT(!buffer.empty());  // Init comes first
    const uint32_t capacity = WINDOW_SIZE + APPEND_CHUNK;
    if (bufferEnd + std::min<size_t>(size, APPEND_CHUNK) > capacity) {
        // Keep the window behind the oldest position that still waits to be entered.
        uint32_t keepFrom = bufferStartPos;
        if (entered - bufferStartPos > WINDOW_SIZE) keepFrom = entered - WINDOW_SIZE;
        const uint32_t shift = keepFrom - bufferStartPos;
        memmove(buffer.data(), buffer.data() + shift, bufferEnd - shift);
        bufferEnd -= shift;
        bufferStartPos = keepFrom;
    }
    const uint32_t taken = uint32_t(std::min<size_t>(size, capacity - bufferEnd));
    if (bufferStartPos + bufferEnd + taken >= renumberLimit) Renumber();
    memcpy(buffer.data() + bufferEnd, data, taken);
    bufferEnd += taken;
    return taken;
}

void MatchFinder::Renumber() {
    // Positions move down so that buffer[0] is position 1; anything older than the buffer is gone.
    streamStart = std::max(streamStart, bufferStartPos);
    const uint32_t delta = bufferStartPos - 1;
    auto shift = [this, delta](std::vector<uint32_t>& table) {
        for (uint32_t& v : table)
            v = v >= bufferStartPos ? v - delta : 0;
    };
    shift(head4);
    shift(head3);
    shift(head2);
    shift(links);
    // Window slots are indexed by position modulo the window; rotate the links to match.
    if (delta & WINDOW_MASK) {
        const size_t width = links.size() / WINDOW_SIZE;
        std::rotate(links.begin(), links.begin() + (delta & WINDOW_MASK) * width, links.end());
    }
    streamStart -= delta;
    cursor -= delta;
    entered -= delta;
    bufferStartPos = 1;
}

int MatchFinder::ShortMatches(uint32_t pos, LzMatch* matches, uint32_t maxLength) {
    const uint8_t* cur = buffer.data() + Offset(pos);
    const uint32_t history = std::min({pos - streamStart, pos - bufferStartPos, MAX_DISTANCE});
    int n = 0;
    uint32_t best = 1;
    const uint32_t candidates[2] = {head2[Hash2(cur)], maxLength >= 3 ? head3[Hash3(cur)] : 0};
    // The heads of the next position, fetched while this one's searches run (past the end of
    // the data the bytes hashed are the buffer's slack).
    __builtin_prefetch(&head2[Hash2(cur + 1)], 1);
    __builtin_prefetch(&head3[Hash3(cur + 1)], 1);
    for (uint32_t cand : candidates) {
        if (cand == 0 || cand >= pos || pos - cand > history) continue;
        const uint32_t len = CommonLength(buffer.data() + Offset(cand), cur, 0, maxLength);
        if (len > best) {
            best = len;
            matches[n++] = {len, pos - cand};
        }
    }
    return n;
}

int MatchFinder::SearchChains(uint32_t pos, LzMatch* matches, uint32_t maxLength, bool insert) {
    const uint8_t* cur = buffer.data() + Offset(pos);
    const uint32_t history = std::min({pos - streamStart, pos - bufferStartPos, MAX_DISTANCE});
    const uint32_t h = Hash4(cur);
    uint32_t cand = head4[h];
    __builtin_prefetch(&head4[Hash4(cur + 1)], 1);  // the next position's, as in SearchTree
    if (insert) {
        head4[h] = pos;
        links[pos & WINDOW_MASK] = cand;
    }
    // The chains report matches of four bytes or more; shorter ones come from ShortMatches.
    if (matches == nullptr || maxLength < 4) return 0;
    int n = 0;
    uint32_t best = 3;
    for (uint32_t depth = params.searchDepth; depth > 0; depth--) {
        if (cand == 0 || cand >= pos || pos - cand > history) break;
        const uint8_t* c = buffer.data() + Offset(cand);
        // The byte that would make this candidate longer than the best is checked first.
        if (c[best] == cur[best] && Read32(c) == Read32(cur)) {
            const uint32_t len = CommonLength(c, cur, 4, maxLength);
            if (len > best) {
                best = len;
                matches[n++] = {len, pos - cand};
                if (len >= params.niceLength || len >= maxLength) break;
            }
        }
        cand = links[cand & WINDOW_MASK];
    }
    return n;
}

int MatchFinder::SearchTree(uint32_t pos, LzMatch* matches, uint32_t maxLength) {
    const uint8_t* cur = buffer.data() + Offset(pos);
    const uint32_t history = std::min({pos - streamStart, pos - bufferStartPos, MAX_DISTANCE});
    const uint32_t limit = params.niceLength;
    const uint32_t h = Hash4(cur);
    uint32_t cand = head4[h];
    head4[h] = pos;
    // The walk waits on memory at every node. Meanwhile the hash head of the position after next
    // is fetched, and the first node of the next position's walk, whose head the previous search
    // fetched (the buffer's slack covers the bytes hashed).
    __builtin_prefetch(&head4[Hash4(cur + 2)], 1);
    const uint32_t nextCand = head4[Hash4(cur + 1)];
    __builtin_prefetch(&links[2 * size_t(nextCand & WINDOW_MASK)], 1);
    if (nextCand > bufferStartPos) __builtin_prefetch(buffer.data() + Offset(nextCand));
    uint32_t* smallerSlot = &links[2 * size_t(pos & WINDOW_MASK)];
    uint32_t* greaterSlot = smallerSlot + 1;
    uint32_t smallerLen = 0;
    uint32_t greaterLen = 0;
    uint32_t best = 1;
    int n = 0;
    for (uint32_t depth = params.searchDepth;; depth--) {
        if (depth == 0 || cand == 0 || cand >= pos || pos - cand > history) {
            *smallerSlot = 0;
            *greaterSlot = 0;
            break;
        }
        const uint8_t* c = buffer.data() + Offset(cand);
        uint32_t* node = &links[2 * size_t(cand & WINDOW_MASK)];
        // Every node between the two bounds shares their common prefix with the cursor. A node
        // no longer than that is no longer than one reported before it.
        const uint32_t len = CommonLength(c, cur, std::min(smallerLen, greaterLen), limit);
        const uint32_t reported = std::min(len, maxLength);
        if (matches != nullptr && reported > best) {
            best = reported;
            matches[n++] = {reported, pos - cand};
        }
        if (len >= limit) {
            // Equal as far as the tree compares: the cursor takes the candidate's place.
            *smallerSlot = node[0];
            *greaterSlot = node[1];
            break;
        }
        if (c[len] < cur[len]) {
            *smallerSlot = cand;
            smallerSlot = node + 1;
            cand = node[1];
            smallerLen = len;
        } else {
            *greaterSlot = cand;
            greaterSlot = node;
            cand = node[0];
            greaterLen = len;
        }
    }
    return n;
}

int MatchFinder::SearchTreeReadOnly(uint32_t pos, LzMatch* matches, uint32_t maxLength) {
    // The tree was built comparing niceLength bytes, more than remain here, so no common prefix is
    // taken on trust: every candidate is compared from its first byte.
    const uint8_t* cur = buffer.data() + Offset(pos);
    const uint32_t history = std::min({pos - streamStart, pos - bufferStartPos, MAX_DISTANCE});
    uint32_t cand = head4[Hash4(cur)];
    uint32_t best = 1;
    int n = 0;
    for (uint32_t depth = params.searchDepth; depth > 0; depth--) {
        if (cand == 0 || cand >= pos || pos - cand > history) break;
        const uint8_t* c = buffer.data() + Offset(cand);
        const uint32_t len = CommonLength(c, cur, 0, maxLength);
        if (len > best) {
            best = len;
            matches[n++] = {len, pos - cand};
        }
        if (len >= maxLength) break;
        const uint32_t* node = &links[2 * size_t(cand & WINDOW_MASK)];
        cand = c[len] < cur[len] ? node[1] : node[0];
    }
    return n;
}

void MatchFinder::Enter(uint32_t pos) {
    const uint8_t* cur = buffer.data() + Offset(pos);
    head2[Hash2(cur)] = pos;
    head3[Hash3(cur)] = pos;
    if (params.kind == MatchIndexKind::BINARY_TREES) {
        SearchTree(pos, nullptr, params.niceLength);
    } else {
        SearchChains(pos, nullptr, 0, true);
    }
}

void MatchFinder::EnterPending() {
    const uint32_t need = Lookahead();
    while (entered < cursor && bufferEnd - Offset(entered) >= need)
        Enter(entered++);
}

int MatchFinder::FindMatches(LzMatch* matches, uint32_t maxLength) {
    EnterPending();
    const uint32_t pos = cursor++;
    const uint32_t avail = bufferEnd - Offset(pos);
    maxLength = std::min(maxLength, avail);
    if (maxLength < 2) return 0;
    int n = ShortMatches(pos, matches, maxLength);
    LzMatch found[MAX_MATCHES_PER_SEARCH];
    int more = 0;
    const bool enter = entered == pos && avail >= Lookahead();
    if (params.kind == MatchIndexKind::BINARY_TREES) {
        if (enter) {
            more = SearchTree(pos, found, maxLength);
        } else if (maxLength >= 4) {
            more = SearchTreeReadOnly(pos, found, maxLength);
        }
    } else if (enter || maxLength >= 4) {
        more = SearchChains(pos, found, maxLength, enter);
    }
    if (enter) {
        const uint8_t* cur = buffer.data() + Offset(pos);
        head2[Hash2(cur)] = pos;
        head3[Hash3(cur)] = pos;
        entered++;
    }
    // Merge: the index's matches continue the short ones where they are longer.
    for (int i = 0; i < more; i++) {
        if (n == 0 || found[i].length > matches[n - 1].length) matches[n++] = found[i];
    }
    return n;
}

void MatchFinder::Skip(uint32_t count) {
    const uint32_t need = Lookahead();
    for (; count > 0; count--) {
        EnterPending();
        if (entered == cursor && bufferEnd - Offset(cursor) >= need) Enter(entered++);
        cursor++;
    }
}
