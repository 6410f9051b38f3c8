// The LZ encoder's match finder: the matches it reports are real, the ones planted are found, and
// nothing reaches outside the stream or the window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lz_round_trip.h"
#include "pack/match_finder.h"

namespace {

const MatchFinderParams KINDS[] = {
    {MatchIndexKind::HASH_CHAINS, 64, 128},
    {MatchIndexKind::BINARY_TREES, 64, 64},
};

const char* KindName(const MatchFinderParams& p) {
    return p.kind == MatchIndexKind::HASH_CHAINS ? "chains" : "trees";
}

// Feeds `data` into the finder as the rest of the current stream, searching every position and
// checking each reported match against the bytes. `stream` holds every byte of the stream so far
// (data included). Returns the longest match found per position.
std::vector<LzMatch> SearchAll(MatchFinder& finder, const std::vector<uint8_t>& stream, size_t dataStart,
                               size_t appendStep) {
    std::vector<LzMatch> best;
    LzMatch found[MAX_MATCHES_PER_SEARCH];
    size_t fed = dataStart;
    size_t pos = dataStart;
    while (pos < stream.size()) {
        while (fed < stream.size() && finder.Available() < 600) {
            const size_t n = finder.Append(stream.data() + fed, std::min(appendStep, stream.size() - fed));
            if (n == 0) break;
            fed += n;
        }
        const uint32_t avail = finder.Available();
        const int n = finder.FindMatches(found, 260);
        LzMatch top{0, 0};
        for (int i = 0; i < n; i++) {
            const LzMatch& m = found[i];
            if (i > 0) {
                EXPECT_GT(m.length, found[i - 1].length);
            }
            EXPECT_GE(m.length, 2u);
            EXPECT_LE(m.length, std::min(avail, 260u));
            EXPECT_GE(m.distance, 1u);
            EXPECT_LE(m.distance, pos);  // inside this stream
            EXPECT_LT(m.distance, WINDOW_SIZE);
            if (m.distance > pos || m.length > stream.size() - pos) return best;
            EXPECT_EQ(0, memcmp(&stream[pos], &stream[pos - m.distance], m.length)) << "at " << pos;
            top = m;
        }
        best.push_back(top);
        pos++;
    }
    return best;
}

}  // namespace

TEST(MatchFinder, ReportsOnlyRealMatchesAndFindsPlantedOnes) {
    // Text with a planted 40-byte repeat at distance 5000, and a long run at the end (the last
    // positions are searched before their full look-ahead exists).
    std::vector<uint8_t> data = WordSoup(20000, 7);
    for (int i = 0; i < 40; i++) data[15000 + i] = uint8_t(0x80 + i);
    memcpy(&data[10000], &data[15000], 40);
    data.insert(data.end(), 300, 'z');
    for (const MatchFinderParams& params : KINDS) {
        SCOPED_TRACE(KindName(params));
        auto finder = std::make_unique<MatchFinder>();
        finder->Init(params);
        for (size_t step : {size_t(1) << 20, size_t(333)}) {
            SCOPED_TRACE(step);
            finder->ResetStream();
            const std::vector<LzMatch> best = SearchAll(*finder, data, 0, step);
            ASSERT_EQ(best.size(), data.size());
            EXPECT_GE(best[15000].length, std::min(40u, params.niceLength));
            EXPECT_EQ(best[15000].distance, 5000u);
            EXPECT_EQ(best[data.size() - 100].length, 100u) << "the run, up to the data end";
        }
    }
}

TEST(MatchFinder, NewStreamDoesNotSeeTheOldOne) {
    const std::vector<uint8_t> data = RandomBytes(5000, 3);
    for (const MatchFinderParams& params : KINDS) {
        SCOPED_TRACE(KindName(params));
        auto finder = std::make_unique<MatchFinder>();
        finder->Init(params);
        SearchAll(*finder, data, 0, 1 << 20);
        finder->ResetStream();
        // The same bytes again: every position would match the first copy.
        const std::vector<LzMatch> best = SearchAll(*finder, data, 0, 1 << 20);
        for (size_t i = 0; i < best.size(); i++) ASSERT_LT(best[i].length, 4u) << i;
    }
}

TEST(MatchFinder, ContinuedStreamSeesTheWholeWindowAndNoFarther) {
    // Random data with two planted repeats of 100 bytes: block A (at 0) again WINDOW_SIZE - 1
    // bytes later, which is the farthest a match may reach, and block B (at 200) again
    // WINDOW_SIZE bytes later, one too far. The stream crosses several buffer slides and (with
    // the lowered limit) renumberings of positions.
    const uint32_t nearCopy = WINDOW_SIZE - 1;
    const uint32_t farCopy = 200 + WINDOW_SIZE;
    std::vector<uint8_t> stream = RandomBytes(farCopy + 100, 11);
    memcpy(&stream[nearCopy], &stream[0], 100);
    memcpy(&stream[farCopy], &stream[200], 100);
    for (const MatchFinderParams& params : KINDS) {
        SCOPED_TRACE(KindName(params));
        auto finder = std::make_unique<MatchFinder>();
        finder->Init(params);
        finder->SetRenumberLimit(6u << 20);
        // Skip through the stream, then search from just before the first copy on.
        const size_t searchFrom = nearCopy - 1000;
        size_t fed = 0;
        size_t pos = 0;
        LzMatch found[MAX_MATCHES_PER_SEARCH];
        while (pos < stream.size()) {
            if (finder->Available() < 600 && fed < stream.size()) {
                fed += finder->Append(stream.data() + fed, stream.size() - fed);
            }
            if (pos < searchFrom) {
                const uint32_t step = uint32_t(std::min<size_t>(finder->Available() - 300, searchFrom - pos));
                finder->Skip(step);
                pos += step;
                continue;
            }
            const int n = finder->FindMatches(found, 260);
            for (int i = 0; i < n; i++) {
                ASSERT_LT(found[i].distance, WINDOW_SIZE);
                ASSERT_LE(found[i].distance, pos);
                ASSERT_EQ(0, memcmp(&stream[pos], &stream[pos - found[i].distance], found[i].length));
            }
            // Trees compare up to the nice length; the caller extends longer matches.
            const bool planted = n > 0 && found[n - 1].length == std::min(100u, params.niceLength);
            if (pos == nearCopy) {
                EXPECT_TRUE(planted);
                if (planted) {
                    EXPECT_EQ(found[n - 1].distance, nearCopy);
                }
            }
            if (pos == farCopy) {
                EXPECT_FALSE(planted);
            }
            pos++;
        }
    }
}

// The compare of eight bytes a step: the first difference at every offset of the first words,
// whichever bit of the byte differs, limits that cut a word, starts inside and past a word; the
// inputs end exactly at the limit, so a read past it shows under the sanitizers.
TEST(CommonLength, StopsAtTheFirstDifferenceOrTheLimit) {
    for (uint32_t limit = 0; limit <= 20; limit++) {
        for (uint32_t differ = 0; differ <= limit; differ++) {  // differ == limit: all agree
            std::vector<uint8_t> a(limit);
            for (uint32_t i = 0; i < limit; i++)
                a[i] = uint8_t(i * 37 + 11);
            for (const uint32_t from : {0u, 1u, 7u, 8u, 9u}) {
                if (from > differ) continue;
                std::vector<uint8_t> b = a;
                if (differ < limit) b[differ] ^= uint8_t(1u << (differ % 8));
                EXPECT_EQ(differ, CommonLength(a.data(), b.data(), from, limit))
                    << "limit " << limit << ", differs at " << differ << ", from " << from;
            }
        }
    }
}
