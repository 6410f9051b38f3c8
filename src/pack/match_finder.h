// pack/match_finder.h - finds earlier occurrences of the bytes at the cursor in the last 4 MiB of
// a stream, for the LZ encoder.
//
// Positions are stream positions (32-bit, starting at 1; 0 means "none"); the finder keeps the
// bytes of the window behind the cursor plus everything appended ahead of it in one buffer and
// slides that buffer as data arrive. Two index kinds: hash chains (fast levels; each search walks
// a bounded chain of earlier positions with the same 4-byte hash) and binary trees (best levels;
// every position is a node of a search tree of its hash bucket, ordered by the bytes that follow,
// so one walk yields the longest matches at every length).
//
// Invariants: no reported match reaches before the start of the stream (ResetStream) or farther
// back than WINDOW_SIZE - 1 bytes, and every reported length is the true common length, at most
// the caller's limit. A position is entered into the index only once enough bytes follow it
// (its look-ahead) that its comparisons are final; positions near the end of the data wait, and
// are entered when more data of the same stream arrive. A search at a waiting position compares
// in full and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// How far the bytes at a and b agree, counting on from `from` (where they are known to agree) up
// to limit; reads nothing at or past a + limit or b + limit. Eight bytes a step: the lowest set
// byte of their difference is the first that differs, the targets being little-endian.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word compare needs little-endian");
    uint32_t len = from;
    while (len + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        memcpy(&x, a + len, 8);
        memcpy(&y, b + len, 8);
        if (x != y) return len + uint32_t(__builtin_ctzll(x ^ y) >> 3);
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        len++;
    return len;
}

struct LzMatch {
    uint32_t length;
    uint32_t distance;
};

enum class MatchIndexKind { HASH_CHAINS, BINARY_TREES };

struct MatchFinderParams {
    MatchIndexKind kind;
    // Nodes visited per search, at most.
    uint32_t searchDepth;
    // A match this long ends the search; with binary trees it is also the length that the trees
    // compare up to (longer matches are reported with this length, the caller extends them).
    uint32_t niceLength;
};

// Most matches one search reports: every length from 2 up to the longest can appear once.
constexpr int MAX_MATCHES_PER_SEARCH = 300;

class MatchFinder {
public:
    MatchFinder() = default;
    MatchFinder(const MatchFinder&) = delete;
    MatchFinder& operator=(const MatchFinder&) = delete;

    // Allocates the index for the given parameters and starts an empty stream.
    void Init(const MatchFinderParams& params);
    // Starts a new stream at the cursor: nothing before it can be matched any more, and the
    // buffer holds nothing before it.
    void ResetStream();

    // Appends bytes ahead of the cursor; returns how many fit (at least min(size, 1 MiB) when all
    // appended bytes have been searched or skipped).
    size_t Append(const uint8_t* data, size_t size);

    // Bytes buffered at and after the cursor.
    uint32_t Available() const { return bufferEnd - Offset(cursor); }
    // The byte at the cursor; `Cursor()[-d]` is the byte d back, for d up to HistoryLength().
    const uint8_t* Cursor() const { return buffer.data() + Offset(cursor); }
    // How far back matches may reach from the cursor.
    uint32_t HistoryLength() const;
    uint32_t Position() const { return cursor; }

    // Searches at the cursor for matches up to maxLength bytes long (2 at least), stores them in
    // `matches` by strictly increasing length (for a length, the nearest one found) and advances
    // the cursor by one. Returns the number of matches.
    int FindMatches(LzMatch* matches, uint32_t maxLength);
    // Advances the cursor by count positions, entering them into the index without searching.
    void Skip(uint32_t count);
    // Advances the cursor by count positions that no later search will reach (they lie a window or
    // more before the next search): they go into no index.
    void Drop(uint32_t count);
    // Advances the cursor by count positions that wait to be entered: the next search or skip, or
    // EnterWaiting, enters them first (in order, as Skip would have), and ResetStream drops them.
    void Defer(uint32_t count);
    // Enters every waiting position that has its look-ahead.
    void EnterWaiting() { EnterPending(); }

    // Test hook: makes positions renumber (as they must before 32-bit overflow) once they reach
    // `limit` instead of near 4 GiB.
    void SetRenumberLimit(uint32_t limit) { renumberLimit = limit; }

private:
    uint32_t Offset(uint32_t pos) const { return pos - bufferStartPos; }
    uint32_t Lookahead() const;
    void EnterPending();
    void Enter(uint32_t pos);
    int SearchChains(uint32_t pos, LzMatch* matches, uint32_t maxLength, bool insert);
    int SearchTree(uint32_t pos, LzMatch* matches, uint32_t maxLength);
    int SearchTreeReadOnly(uint32_t pos, LzMatch* matches, uint32_t maxLength);
    int ShortMatches(uint32_t pos, LzMatch* matches, uint32_t maxLength);
    void Renumber();

    MatchFinderParams params{};
    std::vector<uint8_t> buffer;
    uint32_t bufferEnd = 0;       // bytes valid in buffer
    uint32_t bufferStartPos = 1;  // stream position of buffer[0]
    uint32_t cursor = 1;
    uint32_t entered = 1;      // positions before this one are in the index
    uint32_t streamStart = 1;  // no match reaches before this position
    uint32_t renumberLimit = 0xF0000000u;

    std::vector<uint32_t> head4;  // newest position per 4-byte hash
    std::vector<uint32_t> head3;  // newest position per 3-byte hash
    std::vector<uint32_t> head2;  // newest position per 2-byte value
    std::vector<uint32_t> links;  // chains: 1 per window slot; trees: 2 (smaller, greater)
};
