// platform/fault_report.h - the exit codes of a run and the reports raised by failed file
// operations and allocations.
//
// The platform layer cannot know how a run shows an error or ends. It raises its reports through
// a table of handlers that the program installs at start (the engine's error report installs
// one); until then, or for a handler left null, a report ends the process with the report's exit
// code and shows nothing. A report marked [[noreturn]] never returns to its caller, whatever its
// handler does.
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

struct FaultHandlers {
    void (*outOfMemory)();                        // "Not enough memory", then the end of the run
    void (*readFailed)(const char* fileName);     // "Read error in the file %s", then the end
    void (*writeFailed)(const char* fileName);    // "Write error in the file %s...", then the end
    void (*seekFailed)(const char* fileName);     // the end of the run
    void (*closeFailed)(const char* fileName);    // "File close error", then the end
    void (*openFailed)(const char* fileName);     // "Cannot open %s"; the run goes on
    void (*createFailed)(const char* fileName);   // "Cannot create %s"; the run goes on
    bool (*askRetryWrite)(const char* fileName);  // true when a failed write is to be tried again
};

// Makes handlers the reports' handlers (copied).
void InstallFaultHandlers(const FaultHandlers& handlers);

// Every failed allocation comes here; exit code 8.
[[noreturn]] void ReportOutOfMemory();
// Exit code 2.
[[noreturn]] void ReportReadError(const char* fileName);
// Exit code 5.
[[noreturn]] void ReportWriteError(const char* fileName);
// Exit code 2.
[[noreturn]] void ReportSeekError(const char* fileName);
// Exit code 2.
[[noreturn]] void ReportCloseError(const char* fileName);
// Records no exit code.
void ReportOpenError(const char* fileName);
// Records no exit code (callers record 9).
void ReportCreateError(const char* fileName);
// False (give up) when no handler is installed.
bool AskRetryWrite(const char* fileName);
