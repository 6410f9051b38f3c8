// interaction/error_report.cpp - the error report: exit-code priorities, the reports of failed
// file operations, the fatal-error exit and the user-break poll.
#include "interaction/error_report.h"

#include <cstdlib>

#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/disk_file.h"
#include "platform/system.h"
#include "platform/text.h"

ErrorReport g_errorReport;

// The grace period after the first poll in which a stop request is not acted on: the run's start
// must not be cut short by a Cancel press that was meant for an earlier step.
constexpr uint32_t USER_BREAK_GRACE_MS = 100;

void ErrorReport::RecordCode(ExitCode code) {
    switch (code) {
    case ExitCode::NonFatal:
    case ExitCode::Cancelled:
        if (exitCode == ExitCode::Done) exitCode = code;
        break;
    case ExitCode::Fatal:
        if (exitCode == ExitCode::Done || exitCode == ExitCode::NonFatal) exitCode = code;
        break;
    default:
        exitCode = code;
        break;
    }
}

void Terminate(ExitCode code) {
    // Closing the open files can fail and report again, which comes back here: the second pass
    // only ends the process, with the code of the first.
    static bool terminating;
    static ExitCode firstCode;
    if (terminating) std::exit(static_cast<int>(firstCode));
    terminating = true;
    firstCode = code;

    g_errorReport.RecordCode(code);
    CloseAllOpenFiles();
    FinishAfterFatalError();
    WipeKeptPassword();
    std::exit(static_cast<int>(code));
}

bool UserBreakClock::GracePassed(uint32_t nowMs) {
    if (!started) {
        started = true;
        baseMs = nowMs;
    }
    return nowMs - baseMs > USER_BREAK_GRACE_MS;
}

void PollUserBreak() {
    static UserBreakClock clock;
    if (!clock.GracePassed(TickCountMs())) return;
    if (g_run.stopState != STOP_NONE) {
        g_errorReport.RecordCode(ExitCode::Cancelled);
        Terminate(ExitCode::Cancelled);
    }
    PumpOneMessage();
}

namespace {

void ShowOutOfMemory() {
    // Writing the message may itself need memory; a failure there must not loop back here.
    static bool reporting;
    if (!reporting) {
        reporting = true;
        // ShowError, not LogMessage: this message appears even after a stop request.
        ShowError("%s", LoadText(MSG_NOT_ENOUGH_MEMORY));
    }
    Terminate(ExitCode::NoMemory);
}

void ShowOpenError(const char* fileName) {
    LogMessage(LoadText(MSG_CANNOT_OPEN), fileName);
}

void ShowCreateError(const char* fileName) {
    LogMessage(LoadText(MSG_CANNOT_CREATE), fileName);
}

void ShowReadError(const char* fileName) {
    LogMessage(LoadText(MSG_READ_ERROR), fileName);
    Terminate(ExitCode::Fatal);
}

void ShowWriteError(const char* fileName) {
    LogMessage(LoadText(MSG_WRITE_ERROR), fileName);
    Terminate(ExitCode::WriteFailed);
}

void EndAfterSeekError(const char*) {
    Terminate(ExitCode::Fatal);
}

void ShowCloseError(const char*) {
    LogMessage("%s", LoadText(MSG_CLOSE_ERROR));
    Terminate(ExitCode::Fatal);
}

bool AskToRetryWrite(const char* fileName) {
    char text[LOG_LINE_LIMIT];
    static_assert(sizeof text >= FORMAT_LIMIT, "room for any formatted text");
    FormatText(text, LoadText(MSG_WRITE_ERROR), fileName);
    return AskRetryCancel(text, LoadText(MSG_ERROR_CAPTION));
}

}  // namespace

void InstallErrorReport() {
    FaultHandlers handlers = {};
    handlers.outOfMemory = ShowOutOfMemory;
    handlers.readFailed = ShowReadError;
    handlers.writeFailed = ShowWriteError;
    handlers.seekFailed = EndAfterSeekError;
    handlers.closeFailed = ShowCloseError;
    handlers.openFailed = ShowOpenError;
    handlers.createFailed = ShowCreateError;
    handlers.askRetryWrite = AskToRetryWrite;
    InstallFaultHandlers(handlers);
}
