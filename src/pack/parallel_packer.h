// pack/parallel_packer.h - packs the files of an archive on worker threads, in archive order out.
//
// Files go in with Submit in archive order and come out with TakeNext in the same order. In a
// non-solid archive each file goes to whichever worker is free: every file starts a stream of its
// own, so the packed bytes depend neither on the worker nor on how many there are. A solid archive
// is one stream through one packer, so it runs on a single worker (still beside the thread that
// reads and writes). Each worker owns its packer for the whole run; their number is capped so
// that together they stay within PACK_THREADS_MEMORY_MIB.
//
// The thread count caps the packing threads of all kinds. A worker takes one for each file it
// packs; at the optimal levels the packers' match finders borrow the rest to run a chunk ahead of
// their parsers (see LzEncoder::SetThreadLender): the threads that a solid archive or fewer files
// than threads leave over from the start, and those of workers left without files at the end of
// a run, when one large file is still being packed. A worker that gets a file takes its thread
// back first (a finder gives it back between two chunks): files side by side split the work
// best. None of this changes a byte of the archive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/entry_packer.h"
#include "pack/run_ahead.h"

// What the packers of one run may take together. An -m5 packer takes up to 144 MiB (LZ encoder
// and 64 MiB PPM model), so this allows 7 of them, and it leaves a 32-bit kvo room for the files
// in flight in its 2 GiB of address space.
constexpr uint32_t PACK_THREADS_MEMORY_MIB = 1024;
// Bytes of files read ahead and not yet written that the caller should keep below (always
// allowing one file): enough to keep every worker busy on small files.
constexpr uint64_t PACK_QUEUE_BYTES = uint64_t{128} << 20;

// How a run spends its threads.
struct PackThreadPlan {
    int threads = 1;         // packing threads at most, of every kind
    int workers = 1;         // packers, each on a thread of its own
    bool findAhead = false;  // the packers' match finders borrow the threads left over
};

// The run's thread count: workers take a thread for each file they pack, the packers' match
// finders borrow what is left.
class PackThreadBudget final : public ThreadLender {
public:
    explicit PackThreadBudget(int threads) : idle(threads) {}
    // A worker's thread for one file; waits for a borrowed one to come back if none is idle.
    void StartWork();
    void EndWork();
    bool Borrow() override;
    bool Wanted() override;
    void Return() override;

private:
    std::mutex lock;
    std::condition_variable returned;
    int idle;         // threads neither packing a file nor lent
    int waiting = 0;  // workers waiting for a thread
};

// The plan for `files` packed files with `requested` threads at most (0: one per processor).
PackThreadPlan PlanPackThreads(const PackSettings& settings, int requested, size_t files);

class ParallelPacker {
public:
    // For `files` packed files (as many as will be submitted) on `threads` threads at most.
    ParallelPacker(const PackSettings& settings, int threads, size_t files);
    ~ParallelPacker();  // waits for the file being packed, drops the rest
    ParallelPacker(const ParallelPacker&) = delete;
    ParallelPacker& operator=(const ParallelPacker&) = delete;

    // Queues the next file of the archive (its bytes and their CRC-32, as stored).
    void Submit(std::vector<uint8_t>&& data, uint32_t fileCrc);
    // Waits at most `waitMs` for the oldest file not taken yet; true with its data in `out`.
    bool TakeNext(PackedData& out, int waitMs);

    // Bytes of the files submitted and not taken yet.
    uint64_t BytesInFlight() const;
    // Bytes of all files that the encoders have consumed so far, for a progress display.
    uint64_t BytesConsumed() const { return consumed.load(std::memory_order_relaxed); }

private:
    struct Job {
        std::vector<uint8_t> data;
        uint32_t fileCrc = 0;
        uint64_t size = 0;
        bool done = false;
        PackedData result;
    };

    void Work(EntryPacker& packer);

    PackSettings settings;
    PackThreadPlan plan;
    PackThreadBudget threadBudget;
    std::vector<std::thread> workers;
    std::vector<std::unique_ptr<EntryPacker>> packers;
    mutable std::mutex lock;
    std::condition_variable jobQueued;
    std::condition_variable jobDone;
    std::deque<Job> jobs;    // from the oldest not taken yet
    size_t nextToStart = 0;  // index in `jobs` of the first job no worker has taken
    uint64_t inFlight = 0;
    bool stopping = false;
    std::atomic<uint64_t> consumed{0};
};
