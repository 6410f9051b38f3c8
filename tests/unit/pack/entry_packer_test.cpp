// unit/pack/entry_packer_test.cpp - packing files one after another and on worker threads: the
// progress reports, the identical output whatever the number of threads, and the plan of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "archive/format.h"
#include "crypt/crc32.h"
#include "lz_round_trip.h"
#include "pack/entry_packer.h"
#include "pack/parallel_packer.h"

namespace {

uint32_t FileCrc(const std::vector<uint8_t>& data) {
    return ~Crc32Update(CRC32_INIT, data.data(), data.size());
}

std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> text = WordSoup(size, seed);
    for (uint8_t& b : text)
        b = uint8_t('a' + b % 26);
    for (size_t i = 60; i < text.size(); i += 61)
        text[i] = '\n';
    return text;
}

// Files of every kind a packer treats differently: text (PPM from level 4), binary, repeats of an
// earlier file (a packer that kept history across non-solid files would match them), an empty
// file and one that packing cannot shrink (stored).
std::vector<std::vector<uint8_t>> MixedFiles() {
    const std::vector<uint8_t> soup = WordSoup(40000, 1);
    return {soup, TextBytes(30000, 2), RandomBytes(3000, 3), {}, soup, WordSoup(9000, 4),
            soup, TextBytes(30000, 2)};
}

// The files through one packer, one after another.
std::vector<PackedData> PackOneByOne(const PackSettings& settings) {
    std::vector<PackedData> out;
    EntryPacker single;
    for (const std::vector<uint8_t>& file : MixedFiles()) {
        std::vector<uint8_t> data = file;
        single.Pack(std::move(data), FileCrc(file), settings, out.emplace_back());
    }
    return out;
}

// The files through a ParallelPacker with `threads` workers.
std::vector<PackedData> PackAll(const PackSettings& settings, int threads) {
    ParallelPacker packer(settings, threads, MixedFiles().size());
    for (const std::vector<uint8_t>& file : MixedFiles()) {
        std::vector<uint8_t> data = file;
        packer.Submit(std::move(data), FileCrc(file));
    }
    std::vector<PackedData> out(MixedFiles().size());
    for (PackedData& data : out) {
        while (!packer.TakeNext(data, 50)) {
        }
    }
    EXPECT_EQ(packer.BytesInFlight(), 0u);
    size_t total = 0;
    for (const std::vector<uint8_t>& file : MixedFiles())
        total += file.size();
    EXPECT_EQ(packer.BytesConsumed(), total);
    return out;
}

}  // namespace

// The reports over a file add up to its size and come while it is packed, not once at its end:
// through LZ at every kind of level and through PPM, for text and for filtered code.
TEST(EntryPacker, ReportsProgressWithinAFile) {
    const std::vector<uint8_t> soup = WordSoup(300000, 7);
    const std::vector<uint8_t> text = TextBytes(300000, 8);
    const struct {
        int level;
        const std::vector<uint8_t>* data;
    } cases[] = {{1, &soup}, {3, &soup}, {5, &soup}, {5, &text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EntryPacker packer;
        uint64_t sum = 0;
        int calls = 0;
        packer.SetProgress([&](uint64_t bytes) {
            sum += bytes;
            calls++;
        });
        PackSettings settings;
        settings.level = c.level;
        PackedData out;
        std::vector<uint8_t> data = *c.data;
        packer.Pack(std::move(data), FileCrc(*c.data), settings, out);
        EXPECT_EQ(sum, c.data->size());
        EXPECT_GE(calls, 2);
    }
}

// Non-solid files come out the same whatever the number of threads (which worker packs which
// file varies), and the same as one packer taking them one after another.
TEST(ParallelPacker, SameDataWhateverTheThreadCount) {
    for (int level : {1, 3, 5}) {
        SCOPED_TRACE(level);
        PackSettings settings;
        settings.level = level;
        const std::vector<PackedData> expected = PackOneByOne(settings);
        EXPECT_EQ(expected[2].method, METHOD_STORE);  // random bytes do not shrink
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(threads);
            const std::vector<PackedData> got = PackAll(settings, threads);
            for (size_t i = 0; i < expected.size(); i++) {
                EXPECT_EQ(got[i].method, expected[i].method) << i;
                EXPECT_EQ(got[i].unpVersion, expected[i].unpVersion) << i;
                EXPECT_EQ(got[i].extraFlags, 0) << i;
                EXPECT_EQ(got[i].fileCrc, expected[i].fileCrc) << i;
                EXPECT_TRUE(got[i].bytes == expected[i].bytes) << i;
            }
        }
    }
}

// A solid archive is one stream: its files go through one packer in order, each after the first
// marked as continuing the stream, and the result is that of a single packer.
TEST(ParallelPacker, SolidFilesStayOneStream) {
    PackSettings settings;
    settings.level = 5;
    settings.solid = true;
    const std::vector<PackedData> expected = PackOneByOne(settings);
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const std::vector<PackedData> got = PackAll(settings, threads);
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(got[i].extraFlags, i == 0 ? 0 : FILE_SOLID) << i;
            EXPECT_TRUE(got[i].bytes == expected[i].bytes) << i;
        }
    }
}

// The threads of a run: a worker for each file up to the thread count and the memory cap; the
// packers' finders borrow threads at the optimal levels, where there can be more than one thread
// and every packer can have the memory for it.
TEST(ParallelPacker, ThreadCountIsCappedByMemory) {
    PackSettings best;
    best.level = 5;  // 80 MiB of LZ encoder and the 64 MiB model: 144 MiB a packer
    PackSettings fast;
    fast.level = 3;  // 32 MiB, lazy parsing
    PackSettings bigModel = best;
    bigModel.ppm = PpmChoice::FORCE;
    bigModel.ppmParams = {8, 256};
    PackSettings solid = best;
    solid.solid = true;
    PackSettings solidFour = solid;
    solidFour.level = 4;
    const struct {
        const PackSettings* settings;
        int requested;
        size_t files;
        int workers;
        bool findAhead;
    } cases[] = {
        {&best, 2, 10, 2, true},        {&best, 64, 100, 7, false}, {&fast, 64, 100, 32, false},
        {&bigModel, 64, 100, 3, false}, {&solid, 8, 100, 1, true},  {&fast, 1, 100, 1, false},
        {&best, 2, 1, 1, true},         {&best, 1, 1, 1, false},    {&best, 64, 3, 3, true},
        {&best, 6, 100, 6, true},       {&fast, 2, 1, 1, false},    {&solid, 1, 100, 1, false},
        {&solidFour, 2, 5, 1, true},    {&best, 2, 0, 1, true},
    };
    for (const auto& c : cases) {
        const PackThreadPlan plan = PlanPackThreads(*c.settings, c.requested, c.files);
        EXPECT_EQ(plan.workers, c.workers)
            << c.settings->level << " " << c.requested << " " << c.files;
        EXPECT_EQ(plan.findAhead, c.findAhead)
            << c.settings->level << " " << c.requested << " " << c.files;
    }
    EXPECT_GE(PlanPackThreads(fast, 0, 100).workers, 1);  // one per processor
}

// A worker that gets a file while every thread is packing or lent waits for a lent one: the
// borrower sees that it is wanted and gives it back, and the worker goes on.
TEST(ParallelPacker, AWorkerTakesALentThreadBack) {
    PackThreadBudget budget(2);
    budget.StartWork();
    ASSERT_TRUE(budget.Borrow());
    EXPECT_FALSE(budget.Borrow());
    EXPECT_FALSE(budget.Wanted());
    std::atomic<bool> packing{false};
    std::thread worker([&] {
        budget.StartWork();
        packing = true;
        budget.EndWork();
    });
    while (!budget.Wanted())
        std::this_thread::yield();
    EXPECT_FALSE(packing);
    budget.Return();
    worker.join();
    EXPECT_TRUE(packing);
    EXPECT_FALSE(budget.Wanted());
    budget.EndWork();
    EXPECT_TRUE(budget.Borrow());
    EXPECT_TRUE(budget.Borrow());
    EXPECT_FALSE(budget.Borrow());
}
