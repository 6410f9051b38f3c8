// platform/fault_report.h - the exit code of the run and the reports that every layer raises.
//
// The lower layers cannot know how a run shows an error or ends; they record codes and raise
// reports through these declarations, and the extraction layer's error report
// (extract/error_report.cpp) defines them. Every program links it.
#pragma once

#include <cstdint>

enum class ExitCode : int32_t {
    Done = 0,            // nothing went wrong
    NonFatal = 1,        // a problem that skipped part of the work
    Fatal = 2,           // read, seek or close error; no archive after a volume switch
    DataDamaged = 3,     // CRC mismatch, bad block header, NTFS stream name too long
    WriteFailed = 5,     // write retry cancelled, or the output name is a device
    OpenFailed = 6,      // an archive could not be opened
    NoMemory = 8,        // an allocation failed
    CreateFailed = 9,    // an output file or folder could not be created
    Cancelled = 255,     // the user cancelled
};

struct ErrorReport {
    ExitCode exitCode;

    void Reset() { exitCode = ExitCode::Done; }
    // Raises exitCode by the priority rule.
    void RecordCode(ExitCode code);
};

extern ErrorReport g_errorReport;

// Records code, closes every open file (deleting incomplete output), lets the user read the log
// (FinishAfterFatalError) and ends the process with code itself, not with the recorded code.
[[noreturn]] void Terminate(ExitCode code);

// Called after every packed read and unpacked write: past the first 100 ms after its first call it
// ends the run with 255 when a stop was requested, and otherwise dispatches one window message.
void PollUserBreak();

// "Not enough memory", then the run ends with exit code 8. Every failed allocation comes here.
[[noreturn]] void ReportOutOfMemory();
// "Read error in the file %s", exit code 2.
[[noreturn]] void ReportReadError(const char* fileName);
// "Write error in the file %s. Probably the disk is full", exit code 5.
[[noreturn]] void ReportWriteError(const char* fileName);
// The seek report has no text; exit code 2.
[[noreturn]] void ReportSeekError(const char* fileName);
// "File close error", exit code 2.
[[noreturn]] void ReportCloseError(const char* fileName);
// "Cannot open %s"; records no exit code.
void ReportOpenError(const char* fileName);
// "Cannot create %s"; records no exit code (callers record 9).
void ReportCreateError(const char* fileName);
// Asks whether a failed write should be tried again; true for Retry.
bool AskRetryWrite(const char* fileName);
