// platform/fault_report.cpp - the reports of the platform layer, sent to the installed handlers.
#include "platform/fault_report.h"

#include <cstdlib>

namespace {

// The table set by InstallFaultHandlers. As a namespace-scope object it starts zero-filled, so
// until a table is installed every handler is null and each report only ends the process.
FaultHandlers installed;

// std::exit runs atexit functions and static destructors. The ExitCode value becomes the process
// status.
[[noreturn]] void EndWith(ExitCode code) {
    std::exit(static_cast<int>(code));
}

}  // namespace

void InstallFaultHandlers(const FaultHandlers& handlers) {
    installed = handlers;
}

void ReportOutOfMemory() {
    if (installed.outOfMemory != nullptr) installed.outOfMemory();
    // The run ends here whether or not a handler ran, so the report never returns, even when a
    // handler does.
    EndWith(ExitCode::NoMemory);
}

void ReportReadError(const char* fileName) {
    if (installed.readFailed != nullptr) installed.readFailed(fileName);
    EndWith(ExitCode::Fatal);
}

void ReportWriteError(const char* fileName) {
    if (installed.writeFailed != nullptr) installed.writeFailed(fileName);
    EndWith(ExitCode::WriteFailed);
}

void ReportSeekError(const char* fileName) {
    if (installed.seekFailed != nullptr) installed.seekFailed(fileName);
    EndWith(ExitCode::Fatal);
}

void ReportCloseError(const char* fileName) {
    if (installed.closeFailed != nullptr) installed.closeFailed(fileName);
    EndWith(ExitCode::Fatal);
}

// Unlike the five reports above, this one returns to its caller, which decides whether the run
// goes on.
void ReportOpenError(const char* fileName) {
    if (installed.openFailed != nullptr) installed.openFailed(fileName);
}

void ReportCreateError(const char* fileName) {
    if (installed.createFailed != nullptr) installed.createFailed(fileName);
}

bool AskRetryWrite(const char* fileName) {
    return installed.askRetryWrite != nullptr && installed.askRetryWrite(fileName);
}
