// platform/fault_report.h - the reports that the lowest layers raise and the error report carries out.
//
// The platform layer cannot know how a run shows an error or ends; the extraction layer's error
// report (extract/error_report.cpp) defines these functions, and every program links it.
#pragma once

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
