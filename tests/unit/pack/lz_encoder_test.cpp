// Round trips of the LZ encoder through the LZ decoder at every level: single entries of many
// kinds, solid streams, a stream longer than the window, and samples of the benchmark corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lz_round_trip.h"

namespace {

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Random blocks that come back at distances around the length-bonus limits and beyond 64 KiB,
// with bytes changed here and there so that the matches end at odd places.
std::vector<uint8_t> FarRepeats() {
    std::vector<uint8_t> v = RandomBytes(0x48000, 21);
    uint32_t seed = 5;
    for (uint32_t distance : {0x1FFFu, 0x2000u, 0x3FFFFu, 0x40000u, 0x10000u, 300u}) {
        const size_t from = v.size() - distance;
        for (size_t i = 0; i < 700; i++) v.push_back(v[from + i]);
        v.back() ^= uint8_t(NextRandom(seed) | 1);
    }
    return v;
}

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
};

std::vector<Sample> Samples() {
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"tiny", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}},
        {"run", std::vector<uint8_t>(100000, 0)},
        {"incompressible", RandomBytes(65536, 9)},
        {"text", WordSoup(120000, 2)},
        {"far repeats", FarRepeats()},
        {"two-byte period", Concat({std::vector<uint8_t>(3000, 1), WordSoup(500, 3),
                                    std::vector<uint8_t>(3000, 1)})},
    };
}

}  // namespace

TEST(LzEncoder, RoundTripsAtEveryLevel) {
    const std::vector<Sample> samples = Samples();
    for (int level = 1; level <= 5; level++) {
        LzRoundTrip rt(level);
        for (const Sample& s : samples) {
            SCOPED_TRACE(std::string(s.name) + " at level " + std::to_string(level));
            EXPECT_TRUE(rt.Run(s.data, false) == s.data);
            const std::string name = s.name;
            if (name == "incompressible") {
                EXPECT_LT(rt.PackedSize(), s.data.size() + s.data.size() / 50);
            } else if (name == "run") {
                EXPECT_LT(rt.PackedSize(), 600u);
            } else if (name == "empty") {
                EXPECT_LT(rt.PackedSize(), 16u);
            }
        }
    }
}

TEST(LzEncoder, HigherLevelsPackSmaller) {
    const std::vector<uint8_t> data = WordSoup(150000, 4);
    size_t previous = SIZE_MAX;
    for (int level : {1, 3, 5}) {
        LzRoundTrip rt(level);
        ASSERT_TRUE(rt.Run(data, false) == data);
        EXPECT_LT(rt.PackedSize(), previous) << level;
        previous = rt.PackedSize();
    }
}

TEST(LzEncoder, SolidEntriesCarryWindowAndTables) {
    const std::vector<uint8_t> text = WordSoup(40000, 5);
    const std::vector<uint8_t> smallText = WordSoup(300, 6);
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        bool solid;
    } entries[] = {
        {"first", text, false},
        {"empty", {}, true},
        {"one byte", {'x'}, true},
        {"same text again", text, true},
        {"small text", smallText, true},
        {"random", RandomBytes(5000, 8), true},
        {"small text after random", smallText, true},
        {"restart", text, false},
        {"empty after restart", {}, true},
        {"text once more", text, true},
    };
    for (int level = 1; level <= 5; level++) {
        LzRoundTrip rt(level);
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(e.name) + " at level " + std::to_string(level));
            EXPECT_TRUE(rt.Run(e.data, e.solid) == e.data);
            const std::string name = e.name;
            if (name == "same text again" || name == "text once more") {
                EXPECT_LT(rt.PackedSize(), e.data.size() / 100) << "matches back into the previous entry";
            }
        }
    }
}

TEST(LzEncoder, SolidStreamLongerThanTheWindow) {
    // Six entries of 800 KiB: each mixes fresh random blocks with blocks from 1, 3 and just under
    // 4 MiB back, so that matches cross the window's wrap in the decoder and the buffer slides
    // in the encoder; blocks from more than 4 MiB back must not be used.
    const size_t block = 16384;
    std::vector<std::vector<uint8_t>> stream;
    std::vector<uint8_t> all;
    uint32_t seed = 77;
    for (int entry = 0; entry < 6; entry++) {
        std::vector<uint8_t> data;
        while (data.size() < 800u * 1024) {
            const size_t at = all.size() + data.size();
            const uint32_t pick = NextRandom(seed) % 4;
            const size_t back = pick == 0 ? 0 : pick == 1 ? (1u << 20) : pick == 2 ? (3u << 20) : WINDOW_SIZE - 4096;
            if (back == 0 || back > at) {
                const std::vector<uint8_t> fresh = RandomBytes(block, NextRandom(seed));
                data.insert(data.end(), fresh.begin(), fresh.end());
            } else {
                for (size_t i = 0; i < block; i++) {
                    const size_t src = at + i - back;
                    data.push_back(src < all.size() ? all[src] : data[src - all.size()]);
                }
            }
        }
        all.insert(all.end(), data.begin(), data.end());
        stream.push_back(std::move(data));
    }
    for (int level : {1, 4}) {
        LzRoundTrip rt(level);
        size_t packed = 0;
        for (size_t i = 0; i < stream.size(); i++) {
            ASSERT_TRUE(rt.Run(stream[i], i > 0) == stream[i]) << "entry " << i << " at level " << level;
            packed += rt.PackedSize();
        }
        // About half the blocks are repeats within reach.
        EXPECT_LT(packed, all.size() * 3 / 4) << level;
    }
}

TEST(LzEncoder, CorpusSamples) {
    const char* source = getenv("KVO_SOURCE_DIR");
    const std::string corpus = std::string(source ? source : ".") + "/../shared/corpus/";
    const char* files[] = {"text/src_c_cpp_headers.txt", "x86/whole/notepad.exe",
                           "image/wallpapers_1440x1080_24bit.bmp", "audio/speech_22k_16bit_mono.wav"};
    int found = 0;
    for (const char* name : files) {
        FILE* f = fopen((corpus + name).c_str(), "rb");
        if (!f) continue;
        found++;
        std::vector<uint8_t> data(96 * 1024);
        fseek(f, 100000, SEEK_SET);  // past headers, into the typical content
        data.resize(fread(data.data(), 1, data.size(), f));
        fclose(f);
        for (int level : {1, 3, 5}) {
            LzRoundTrip rt(level);
            EXPECT_TRUE(rt.Run(data, false) == data) << name << " at level " << level;
        }
    }
    if (found == 0) GTEST_SKIP() << "no corpus at " << corpus;
}

// Regression: a non-solid entry of more than the match finder's buffer came out differently after
// earlier entries, because the buffer still held them: how much of the new entry went into the
// first fill, and with it where the parsers cut their blocks, depended on how full it was. kvo
// packs the files of a non-solid archive on several threads and relies on each coming out the
// same after any history.
TEST(LzEncoder, NonSolidEntryPacksTheSameAfterAnyHistory) {
    const std::vector<uint8_t> before = WordSoup(300000, 11);
    // 5.5 MiB of one text piece over and over with a byte changed every 997: long matches keep
    // the best levels fast, and the changes make every block different.
    const std::vector<uint8_t> piece = WordSoup(20000, 12);
    std::vector<uint8_t> big;
    while (big.size() < (size_t{11} << 19))
        big.insert(big.end(), piece.begin(), piece.end());
    for (size_t i = 0; i < big.size(); i += 997)
        big[i] ^= uint8_t(i >> 10);
    for (int level : {1, 4}) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> fresh, later, ignored;
        LzEncoder first;
        first.Init(level);
        first.EncodeEntry(big.data(), big.size(), false, fresh);
        LzEncoder second;
        second.Init(level);
        second.EncodeEntry(before.data(), before.size(), false, ignored);
        second.EncodeEntry(big.data(), big.size(), false, later);
        EXPECT_TRUE(fresh == later);
    }
}
