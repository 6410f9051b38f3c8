// pack/run_ahead.cpp - the thread and the hand-over of buffers between the two stages.
#include "pack/run_ahead.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

void RunAhead(const std::function<bool(int slot)>& produce,
              const std::function<void(int slot)>& consume) {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t produced = 0;  // steps handed over
    uint64_t consumed = 0;  // steps done with
    bool finished = false;  // the producer has made its last step
    std::thread producer([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return produced - consumed < AHEAD_SLOTS; });
            }
            // The slot is this thread's until it is handed over: the consumer is on the other.
            const bool more = produce(int(produced % AHEAD_SLOTS));
            {
                std::lock_guard<std::mutex> guard(lock);
                if (more) {
                    produced++;
                } else {
                    finished = true;
                }
            }
            changed.notify_one();
            if (!more) return;
        }
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return consumed < produced || finished; });
            if (consumed == produced) break;
        }
        consume(int(consumed % AHEAD_SLOTS));
        {
            std::lock_guard<std::mutex> guard(lock);
            consumed++;
        }
        changed.notify_one();
    }
    producer.join();
}
