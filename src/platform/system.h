// platform/system.h - facts about the running system and its clock.
#pragma once

#include <cstdint>

// The major version of an NT-family Windows, 0 on the older family. Asked once per run. On Linux
// it answers like a modern NT (10), so the wide-name paths are the ones taken.
int NtPlatformMajor();
// Milliseconds from a monotonic clock; wraps around after 2^32 ms like the Windows tick count.
uint32_t TickCountMs();
void SleepMs(uint32_t milliseconds);
// The separator that the system's own tools show between folders. Archived paths always use `\`;
// a program that shows them to a person on Linux shows them with `/`.
char ShownPathSeparator();
