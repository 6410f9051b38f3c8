// unit/pack/find_ahead_test.cpp - the match finder running a chunk ahead of the parser on a thread
// it borrows: every kind of step it hands over, on whichever thread, gives the bytes of one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "filter_fixtures.h"
#include "lz_round_trip.h"
#include "pack/lz_encoder.h"

namespace {

struct Entry {
    std::vector<uint8_t> data;
    bool solid;
};

// Lends a thread whenever asked and never wants it back.
class GenerousLender final : public ThreadLender {
public:
    bool Borrow() override { return true; }
    bool Wanted() override { return false; }
    void Return() override {}
};

// Lends a thread on every other request and wants it back at every third step, so that the
// finder moves between the threads both ways in mid-entry.
class ChangingLender final : public ThreadLender {
public:
    bool Borrow() override { return ++borrows % 2 == 0; }
    bool Wanted() override { return ++asks % 3 == 0; }
    void Return() override {}

private:
    std::atomic<int> borrows{0};
    std::atomic<int> asks{0};
};

// The packed bytes of each entry, through one encoder.
std::vector<std::vector<uint8_t>> PackStream(const std::vector<Entry>& stream, int level,
                                             ThreadLender* lender) {
    LzEncoder encoder;
    encoder.Init(level);
    encoder.SetFilters({FilterMode::AUTO, 0});
    encoder.SetThreadLender(lender);
    std::vector<std::vector<uint8_t>> packed;
    for (const Entry& e : stream) {
        encoder.EncodeEntry(e.data.data(), e.data.size(), e.solid, packed.emplace_back());
    }
    return packed;
}

// Text with a bitmap at its end: at the best level the entry ends in a PPM block.
std::vector<uint8_t> TextEndingInPixels(uint32_t seed) {
    std::vector<uint8_t> data = WordSoup(90000, seed);
    PutBitmap(data, 120, 200);
    return data;
}

}  // namespace

// The finder's steps depend on nothing the parser decides, so the bytes must be those of one
// thread, whether the finder runs ahead all the time or moves between threads: chunks whose matches
// reach across chunk ends and into earlier entries (also through an entry too small to run ahead,
// whose bytes the parser's copy of the window must still take), PPM segments in mid-entry (code)
// and at an entry's end (pixels) with the finder skipping, dropping or deferring their positions
// while the parser writes them, and a stream that goes on from either.
TEST(LzEncoder, FinderAheadPacksTheBytesOfOneThread) {
    const std::vector<uint8_t> text = WordSoup(200000, 3);
    const std::vector<uint8_t> small = WordSoup(3000, 4);
    const std::vector<uint8_t> mixed = MixedEntry(5);
    const std::vector<uint8_t> pixelsAtEnd = TextEndingInPixels(6);
    const struct {
        const char* name;
        std::vector<int> levels;
        std::vector<Entry> stream;
    } cases[] = {
        {"text, a small entry and the text again, solid",
         {4, 5},
         {{text, false}, {small, true}, {text, true}}},
        {"code, pixels and samples in one entry, then text solid",
         {5},
         {{mixed, false}, {text, true}, {mixed, true}}},
        {"an entry that ends in a PPM block, then solid entries",
         {5},
         {{pixelsAtEnd, false}, {text, true}, {pixelsAtEnd, true}, {mixed, false}}},
    };
    for (const auto& c : cases) {
        for (int level : c.levels) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            const std::vector<std::vector<uint8_t>> one = PackStream(c.stream, level, nullptr);
            GenerousLender generous;
            ChangingLender changing;
            for (ThreadLender* lender :
                 {static_cast<ThreadLender*>(&generous), static_cast<ThreadLender*>(&changing)}) {
                const std::vector<std::vector<uint8_t>> two = PackStream(c.stream, level, lender);
                for (size_t i = 0; i < one.size(); i++)
                    EXPECT_TRUE(one[i] == two[i])
                        << "entry " << i << (lender == &generous ? ", ahead" : ", changing");
            }
        }
    }
}
