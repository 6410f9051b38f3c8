// extract/error_report.h - the exit code of the run, the fatal-error exit and the user-break poll.
//
// One process-wide ErrorReport decides the exit code. Codes only rise between the two resets of a
// run (before the comment is read and before extraction): warnings and cancellation never replace
// a code, a fatal error replaces only a warning, and every other error replaces whatever was
// recorded. Everything declared in platform/fault_report.h is defined in error_report.cpp.
#pragma once

#include <cstdint>

#include "platform/fault_report.h"

// The clock rule of PollUserBreak, apart from the clock so that it can be tested.
struct UserBreakClock {
    bool started;
    uint32_t baseMs;

    // True when a poll at nowMs is past the grace period; the first call takes the base, which
    // never moves afterwards. Tick counts wrap around at 2^32 ms.
    bool GracePassed(uint32_t nowMs);
};
