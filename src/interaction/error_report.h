// interaction/error_report.h - the exit code of the run, the fatal-error exit and the user-break
// poll.
//
// One process-wide ErrorReport decides the exit code. Codes only rise between the two resets of a
// run (before the comment is read and before extraction): warnings and cancellation never replace
// a code, a fatal error replaces only a warning, and every other error replaces whatever was
// recorded. InstallErrorReport makes this report the handler of the platform layer's reports
// (platform/fault_report.h): every program calls it at start.
#pragma once

#include <cstdint>

#include "platform/fault_report.h"

struct ErrorReport {
    ExitCode exitCode;

    void Reset() { exitCode = ExitCode::Done; }
    // Raises exitCode by the priority rule.
    void RecordCode(ExitCode code);
};

extern ErrorReport g_errorReport;

// Installs the handlers below as the platform layer's fault handlers.
void InstallErrorReport();

// Records code, closes every open file (deleting incomplete output), lets the user read the log
// (FinishAfterFatalError) and ends the process with code itself, not with the recorded code.
[[noreturn]] void Terminate(ExitCode code);

// Called after every packed read and unpacked write: past the first 100 ms after its first call it
// ends the run with 255 when a stop was requested, and otherwise dispatches one window message.
void PollUserBreak();

// The clock rule of PollUserBreak, apart from the clock so that it can be tested.
struct UserBreakClock {
    bool started;
    uint32_t baseMs;

    // True when a poll at nowMs is past the grace period; the first call takes the base, which
    // never moves afterwards. Tick counts wrap around at 2^32 ms.
    bool GracePassed(uint32_t nowMs);
};
