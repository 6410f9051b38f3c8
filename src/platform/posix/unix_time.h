// platform/posix/unix_time.h - file times (100-ns ticks since 1601, UTC) to and from Linux time stamps.
#pragma once

#include <time.h>

#include "platform/file_times.h"

// The seconds from the file-time origin to the Linux epoch; multiplied by FILE_TICKS_PER_SECOND it
// gives the same distance in ticks.
constexpr int64_t UNIX_EPOCH_SECONDS_FROM_1601 = 11644473600;
constexpr int64_t FILE_TICKS_PER_SECOND = 10000000;

// Whole seconds are shifted to the Linux epoch, and the leftover ticks become nanoseconds at 100
// each: UNIX_EPOCH_SECONDS_FROM_1601 * FILE_TICKS_PER_SECOND + 5 gives tv_sec 0, tv_nsec 500.
inline struct timespec FileTimeToTimespec(FileTime value) {
    struct timespec result;
    result.tv_sec = static_cast<time_t>(static_cast<int64_t>(value / FILE_TICKS_PER_SECOND) -
                                        UNIX_EPOCH_SECONDS_FROM_1601);
    result.tv_nsec = static_cast<long>(value % FILE_TICKS_PER_SECOND) * 100;
    return result;
}

// Times before 1601 become 0.
inline FileTime TimespecToFileTime(const struct timespec& value) {
    int64_t seconds = static_cast<int64_t>(value.tv_sec) + UNIX_EPOCH_SECONDS_FROM_1601;
    if (seconds < 0) return 0;
    // tv_nsec / 100 truncates, so only whole 100-ns ticks survive a round trip.
    return static_cast<FileTime>(seconds) * FILE_TICKS_PER_SECOND + static_cast<FileTime>(value.tv_nsec / 100);
}
