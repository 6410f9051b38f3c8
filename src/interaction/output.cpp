// interaction/output.cpp - the log lines of the run: normal lines, error lines and file
// announcements.
//
// A front end that takes UTF-8 lines gets the narrow lines converted, and the lines that name an
// archived file formatted with its Unicode name, so that kvo shows names beyond the ANSI code page.
//
// Error lines are counted in errorCount whatever the front end shows. LogMessage, the engine's
// error channel, falls silent once a stop was requested, so that a cancelled run does not end
// with a cascade of follow-up errors; ShowError still writes (the out-of-memory report uses it).
#include <cstdarg>

#include "interaction/front_end.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/text.h"

namespace {

static_assert(LOG_LINE_LIMIT >= FORMAT_LIMIT, "a log line holds any formatted text");

void FormatLine(char* line, const char* format, va_list args) {
    FormatTextList(line, format, args);
}

void AppendLine(bool isError, const char* text) {
    const FrontEnd& frontEnd = CurrentFrontEnd();
    if (frontEnd.appendUtf8Line != nullptr) {
        char line[LOG_LINE_LIMIT];
        AnsiToUtf8(text, line, sizeof line);
        frontEnd.appendUtf8Line(isError, line);
    } else if (frontEnd.appendLine != nullptr) {
        frontEnd.appendLine(isError, text);
    }
}

void AppendFileLine(bool isError, const char* format, const char* name, const WideChar* wideName) {
    const FrontEnd& frontEnd = CurrentFrontEnd();
    char line[LOG_LINE_LIMIT];
    if (frontEnd.appendUtf8Line == nullptr || wideName == nullptr || wideName[0] == 0) {
        FormatText(line, format, name);
        AppendLine(isError, line);
        return;
    }
    char utf8Format[LOG_LINE_LIMIT];
    char utf8Name[PATH_LIMIT * 3];
    AnsiToUtf8(format, utf8Format, sizeof utf8Format);
    WideToUtf8(wideName, utf8Name, sizeof utf8Name);
    FormatText(line, utf8Format, utf8Name);
    frontEnd.appendUtf8Line(isError, line);
}

// An error line, counted.
void WriteErrorLineList(const char* format, va_list args) {
    char line[LOG_LINE_LIMIT];
    FormatLine(line, format, args);
    AppendLine(true, line);
    ++g_run.errorCount;
}

}  // namespace

void ShowMessage(const char* format, ...) {
    char line[LOG_LINE_LIMIT];
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    AppendLine(false, line);
}

void ShowLine(const char* text) {
    AppendLine(false, text);
}

void ShowError(const char* format, ...) {
    if (format == nullptr) {
        ++g_run.errorCount;
        return;
    }
    if (format[0] == 0) return;
    va_list args;
    va_start(args, format);
    WriteErrorLineList(format, args);
    va_end(args);
}

void LogMessage(const char* format, ...) {
    if (g_run.stopState != STOP_NONE || format == nullptr || format[0] == 0) return;
    va_list args;
    va_start(args, format);
    WriteErrorLineList(format, args);
    va_end(args);
}

void ShowFileMessage(const char* format, const char* name, const WideChar* wideName) {
    AppendFileLine(false, format, name, wideName);
}

void ShowFileError(const char* format, const char* name, const WideChar* wideName) {
    AppendFileLine(true, format, name, wideName);
    ++g_run.errorCount;
}

void LogFileMessage(const char* format, const char* name, const WideChar* wideName) {
    if (g_run.stopState != STOP_NONE) return;
    ShowFileError(format, name, wideName);
}

bool AnnounceFile(const char* name, const WideChar* wideName, bool skipping) {
    ShowFileMessage(LoadText(skipping ? MSG_SKIPPING : MSG_EXTRACTING), name, wideName);
    PumpOneMessage();
    return g_run.stopState == STOP_NONE;
}

uint32_t ProgressPercent(uint32_t done, uint32_t total) {
    // Above a million both lose their low 8 bits, so done * 100 stays below 2^32.
    if (done > 1000000) {
        done >>= 8;
        total >>= 8;
    }
    if (total == 0) return 0;
    if (done > total) return 100;
    return done * 100 / total;
}
