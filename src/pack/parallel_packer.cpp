// pack/parallel_packer.cpp - worker threads around EntryPackers, results handed out in order.
#include "pack/parallel_packer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "pack/lz_encoder.h"
#include "platform/base.h"

// The thread count is `requested`, or the processor count when that is 0, and at least 1 either
// way. A solid run keeps one worker. Otherwise there is one worker per thread, per file and per
// share of PACK_THREADS_MEMORY_MIB, whichever is fewest, and at least one. For example, with 144
// MiB per packer, 1024 / 144 = 7, so 8 threads and 20 files give 7 workers.
PackThreadPlan PlanPackThreads(const PackSettings& settings, int requested, size_t files) {
    PackThreadPlan plan;
    plan.threads = std::max(
        requested > 0 ? requested : static_cast<int>(std::thread::hardware_concurrency()), 1);
    const uint32_t each = std::max(PackerMemoryMiB(settings), 1u);
    if (!settings.solid) {
        const size_t count = std::min({static_cast<size_t>(plan.threads), files,
                                       size_t{std::max(PACK_THREADS_MEMORY_MIB / each, 1u)}});
        plan.workers = std::max(static_cast<int>(count), 1);
    }
    // Finding ahead needs an optimal level and a spare thread, and every worker's packer plus an
    // ahead finder must still fit in the shared memory budget.
    plan.findAhead = settings.level >= LZ_LEVEL_OPTIMAL && plan.threads >= 2 &&
                     static_cast<uint32_t>(plan.workers) * (each + AHEAD_FINDER_MEMORY_MIB) <=
                         PACK_THREADS_MEMORY_MIB;
    return plan;
}

void PackThreadBudget::StartWork() {
    std::unique_lock<std::mutex> guard(lock);
    // A worker that finds no idle thread counts itself as waiting, so that Borrow refuses new
    // loans until a lent thread comes back to it.
    if (idle == 0) {
        waiting++;
        returned.wait(guard, [this] { return idle > 0; });
        waiting--;
    }
    idle--;
}

void PackThreadBudget::EndWork() {
    {
        std::lock_guard<std::mutex> guard(lock);
        idle++;
    }
    // Notifying after the lock is released lets a waiting worker take the thread without blocking
    // on the mutex again.
    returned.notify_all();
}

bool PackThreadBudget::Borrow() {
    std::lock_guard<std::mutex> guard(lock);
    // Loans stop while any worker waits, so a thread handed back between two chunks goes to the
    // worker and not to another finder.
    if (idle == 0 || waiting > 0) return false;
    idle--;
    return true;
}

bool PackThreadBudget::Wanted() {
    std::lock_guard<std::mutex> guard(lock);
    return waiting > 0;
}

void PackThreadBudget::Return() {
    EndWork();
}

ParallelPacker::ParallelPacker(const PackSettings& packSettings, int threads, size_t files)
    : settings(packSettings),
      plan(PlanPackThreads(packSettings, threads, files)),
      threadBudget(plan.threads) {}

ParallelPacker::~ParallelPacker() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    jobQueued.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void ParallelPacker::Submit(std::vector<uint8_t>&& data, uint32_t fileCrc) {
    // The workers start with the first file: a run that only stores needs none.
    if (workers.empty()) {
        // The workers are created only once, on the first Submit, and each one keeps its own
        // packer by reference. The progress callback may run on any worker, hence the atomic add.
        for (int k = 0; k < plan.workers; k++) {
            packers.push_back(std::make_unique<EntryPacker>());
            if (plan.findAhead) packers.back()->SetThreadLender(&threadBudget);
            packers.back()->SetProgress(
                [this](uint64_t bytes) { consumed.fetch_add(bytes, std::memory_order_relaxed); });
            workers.emplace_back(&ParallelPacker::Work, this, std::ref(*packers.back()));
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        Job& job = jobs.emplace_back();
        job.size = data.size();
        job.data = std::move(data);
        job.fileCrc = fileCrc;
        inFlight += job.size;
    }
    jobQueued.notify_one();
}

bool ParallelPacker::TakeNext(PackedData& out, int waitMs) {
    std::unique_lock<std::mutex> guard(lock);
    KVO_ASSERT(!jobs.empty());
    // The wait is only on the front job, so a later file that finishes first stays queued and
    // archive order holds.
    if (!jobDone.wait_for(guard, std::chrono::milliseconds(waitMs),
                          [this] { return jobs.front().done; }))
        return false;
    out = std::move(jobs.front().result);
    inFlight -= jobs.front().size;
    jobs.pop_front();
    // Popping the front shifts every deque index down by one. The front job was done, so it had
    // been started and nextToStart was at least 1.
    nextToStart--;
    return true;
}

uint64_t ParallelPacker::BytesInFlight() const {
    std::lock_guard<std::mutex> guard(lock);
    return inFlight;
}

void ParallelPacker::Work(EntryPacker& packer) {
    std::unique_lock<std::mutex> guard(lock);
    while (true) {
        jobQueued.wait(guard, [this] { return stopping || nextToStart < jobs.size(); });
        // `stopping` is checked first, so jobs that no worker has taken are dropped at
        // destruction.
        if (stopping) return;
        // Jobs are only ever appended or removed at the front once done, so this one stays put.
        Job& job = jobs[nextToStart++];
        guard.unlock();
        // The budget is taken after the queue lock is released, so a worker waiting for a thread
        // does not hold up Submit or TakeNext.
        threadBudget.StartWork();
        packer.Pack(std::move(job.data), job.fileCrc, settings, job.result);
        threadBudget.EndWork();
        guard.lock();
        // `done` is set under the lock that TakeNext's predicate reads. notify_all is used because
        // TakeNext waits on jobDone.
        job.done = true;
        jobDone.notify_all();
    }
}
