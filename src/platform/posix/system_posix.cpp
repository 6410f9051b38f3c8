// platform/posix/system_posix.cpp - system facts and the clock on Linux.
#include <errno.h>
#include <time.h>

#include "platform/system.h"

// Linux behaves like a current NT system: wide names are used wherever they are given.
int NtPlatformMajor() { return 10; }

char ShownPathSeparator() { return '/'; }

uint32_t TickCountMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
}

void SleepMs(uint32_t milliseconds) {
    struct timespec delay;
    delay.tv_sec = milliseconds / 1000;
    delay.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}
