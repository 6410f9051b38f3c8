// ui/console/console_ui.cpp - the front end of the kvo command line.
//
// Normal lines go to stdout, error lines and prompts to stderr. Every line is UTF-8 and goes out
// through the platform's terminal writer, which shows it exactly on a Windows console too. Prompts
// read a line from stdin only when it is a terminal; without one (scripts, pipes, CI) every prompt
// answers Cancel, which stops the run, so kvo never waits for input that cannot come. A password is
// read with the terminal's echo off.
#include <cstdio>
#include <cstring>

#include "crypt/key_setup.h"
#include "interaction/front_end.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/console_input.h"
#include "platform/system.h"
#include "platform/text.h"
#include "ui/console/console_ui.h"
#include "ui/message_catalog.h"

namespace {

ConsoleVerbosity verbosity = ConsoleVerbosity::Normal;

// The progress line: redrawn at most this often. Ten times a second looks live to a person and
// costs nothing measurable beside the work it reports.
constexpr uint32_t PROGRESS_REDRAW_MS = 100;
// Speed and time left appear once the run has gone on this long; earlier figures jump about.
constexpr uint32_t PROGRESS_ESTIMATE_AFTER_MS = 1000;

struct ProgressLine {
    bool started = false;    // the run's first SetProgress came
    uint32_t startMs = 0;    // when it came
    uint32_t drawnMs = 0;    // when the line was last drawn
    int shownBytes = 0;      // bytes of the line on the terminal now; 0 when none is shown
    char activity[LOG_LINE_LIMIT] = {};  // the last normal line: what the run is doing
};
ProgressLine progress;

void EraseProgress() {
    if (progress.shownBytes == 0) return;
    char blank[LOG_LINE_LIMIT + 2];
    const int count = progress.shownBytes;
    blank[0] = '\r';
    memset(blank + 1, ' ', count);
    blank[count + 1] = '\r';
    WriteTerminalText(true, blank, count + 2);
    progress.shownBytes = 0;
}

// Archived paths as the system shows them (`/` on Linux), in place.
void ShowSeparators(char* text) {
    const char separator = ShownPathSeparator();
    if (separator == '\\') return;
    for (char* at = text; *at != 0; at++) {
        if (*at == '\\') *at = separator;
    }
}

// "12.3 MB/s" for bytesPerSecond.
void FormatSpeed(double bytesPerSecond, char* out, size_t outBytes) {
    const char* units[] = {"B/s", "kB/s", "MB/s", "GB/s"};
    int unit = 0;
    while (bytesPerSecond >= 1000 && unit < 3) {
        bytesPerSecond /= 1000;
        unit++;
    }
    snprintf(out, outBytes, "%.1f %s", bytesPerSecond, units[unit]);
}

// "1:05" or "2:01:05".
void FormatDuration(uint64_t seconds, char* out, size_t outBytes) {
    if (seconds >= 3600) {
        snprintf(out, outBytes, "%u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                 static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    } else {
        snprintf(out, outBytes, "%u:%02u", static_cast<unsigned>(seconds / 60),
                 static_cast<unsigned>(seconds % 60));
    }
}

// The line for done of total bytes at nowMs, cut to fit columns - 1 (the last column would wrap)
// without splitting a UTF-8 sequence.
int FormatProgress(uint64_t total, uint64_t done, uint32_t nowMs, int columns, char* out) {
    if (done > total) done = total;
    const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
    char figures[96];
    const uint32_t elapsedMs = nowMs - progress.startMs;
    if (elapsedMs >= PROGRESS_ESTIMATE_AFTER_MS && done > 0) {
        const double perSecond = static_cast<double>(done) * 1000.0 / elapsedMs;
        char speed[32];
        char left[32];
        FormatSpeed(perSecond, speed, sizeof speed);
        FormatDuration(static_cast<uint64_t>(static_cast<double>(total - done) / perSecond + 0.5),
                       left, sizeof left);
        snprintf(figures, sizeof figures, "%3u%%  %s  %s left  ", percent, speed, left);
    } else {
        snprintf(figures, sizeof figures, "%3u%%  ", percent);
    }
    int length = snprintf(out, LOG_LINE_LIMIT, "%s%s", figures, progress.activity);
    if (length >= LOG_LINE_LIMIT) length = LOG_LINE_LIMIT - 1;
    int limit = columns - 1;
    if (length > limit) {
        length = limit < 0 ? 0 : limit;
        while (length > 0 && (static_cast<uint8_t>(out[length]) & 0xC0) == 0x80) length--;
        out[length] = 0;
    }
    return length;
}

// One answer line from a terminal into line (at most lineBytes - 1 bytes, no line end). False when
// stdin is no terminal or has ended.
bool ReadAnswer(char* line, int lineBytes) {
    if (!InputIsTerminal()) return false;
    fflush(stderr);
    return FinishAnswerLine(line, fgets(line, lineBytes, stdin) != nullptr);
}

// The longest line kvo writes, in bytes: a listing's figures and the longest name in UTF-8.
constexpr size_t PRINTED_LINE_BYTES = PATH_LIMIT * 4;

// text and a line end in one write, after the progress line is erased; a longer text is cut
// between characters. One write per line: on a Windows console the C runtime's streams have no
// buffer and write a character at a time (measured under Wine: 20 console writes for one line of
// 20 characters).
void WriteWholeLine(bool toError, const char* text) {
    char line[PRINTED_LINE_BYTES + 1];
    size_t length = strlen(text);
    if (length > PRINTED_LINE_BYTES) {
        length = PRINTED_LINE_BYTES;
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
            length--;
    }
    memcpy(line, text, length);
    line[length] = '\n';
    EraseProgress();
    WriteTerminalText(toError, line, length + 1);
}

void WriteLine(bool isError, const char* text) {
    char line[LOG_LINE_LIMIT];
    TextCopyBounded(line, text, LOG_LINE_LIMIT);
    ShowSeparators(line);
    if (!isError) {
        TextCopyBounded(progress.activity, line, sizeof progress.activity);
        if (verbosity == ConsoleVerbosity::Quiet) return;
    }
    WriteWholeLine(isError, line);
}

int FetchText(int id, char* buffer, int bufferBytes) {
    return FetchTranslatedText(CompiledEnglishText(id), buffer, bufferBytes);
}

void DrawProgress(uint64_t total, uint64_t done) {
    const uint32_t now = TickCountMs();
    if (!progress.started) {
        progress.started = true;
        progress.startMs = now;
        progress.drawnMs = now - PROGRESS_REDRAW_MS;
    }
    if (verbosity == ConsoleVerbosity::Quiet || now - progress.drawnMs < PROGRESS_REDRAW_MS)
        return;
    const int columns = ErrorTerminalColumns();
    if (columns == 0) return;
    progress.drawnMs = now;
    char text[LOG_LINE_LIMIT];
    const int length = FormatProgress(total, done, now, columns, text);
    // The new line is padded over what is left of the old one, and drawn in one write.
    char line[LOG_LINE_LIMIT * 2 + 2];
    line[0] = '\r';
    memcpy(line + 1, text, length);
    int end = 1 + length;
    for (int pad = length; pad < progress.shownBytes; pad++) line[end++] = ' ';
    WriteTerminalText(true, line, end);
    progress.shownBytes = end - 1;
}

void EndAfterFatalError() {
    EraseProgress();
    g_run.finished = true;
    g_run.extracting = false;
    g_run.fatalStop = true;
}

// A question on stderr, in one write: before, the file name (UTF-8, shown with the system's
// separators), after. The answer is typed on the same line.
void WriteQuestion(const char* before, const char* name, const char* after) {
    char text[PRINTED_LINE_BYTES];
    text[0] = 0;
    TextAppendBounded(text, before, sizeof text);
    TextAppendBounded(text, name, sizeof text);
    ShowSeparators(text + strlen(before));
    TextAppendBounded(text, after, sizeof text);
    EraseProgress();
    WriteTerminalText(true, text, strlen(text));
}

bool AskPasswordOnTerminal(const char* fileName, char* out) {
    if (!InputIsTerminal()) {
        WriteQuestion("", fileName, " is encrypted: give the password with -p\n");
        return false;
    }
    WriteQuestion("Enter password for the encrypted file ", fileName, ": ");
    return ReadHiddenLine(out, PASSWORD_BYTES);
}

ReplaceChoice AskReplaceOnTerminal(const char* name, uint32_t, uint32_t) {
    for (;;) {
        WriteQuestion("", name, " exists. Replace it? [y]es, [n]o, [A]ll, n[e]ver, [r]ename, [q]uit: ");
        char line[16];
        if (!ReadAnswer(line, sizeof line)) {
            fputc('\n', stderr);
            return ReplaceChoice::Cancel;
        }
        switch (line[0]) {
        case 'y': case 'Y': return ReplaceChoice::Yes;
        case 'n': case 'N': return ReplaceChoice::No;
        case 'A': case 'a': return ReplaceChoice::YesToAll;
        case 'e': case 'E': return ReplaceChoice::NoToAll;
        case 'r': case 'R': return ReplaceChoice::Rename;
        case 'q': case 'Q': return ReplaceChoice::Cancel;
        default: break;
        }
    }
}

bool AskNewName(char* name) {
    fprintf(stderr, "New name for %s: ", name);
    char line[RENAME_LIMIT];
    if (!ReadAnswer(line, sizeof line) || line[0] == 0) return false;
    strcpy(name, line);
    return true;
}

int AskForNextVolume(char* volumeName) {
    EraseProgress();
    fprintf(stderr,
            "The next volume is required: %s\n"
            "Press Enter to try again, type its path, or q to give up: ",
            volumeName);
    char line[PATH_LIMIT];
    if (!ReadAnswer(line, sizeof line)) {
        fputc('\n', stderr);
        return 0;
    }
    if ((line[0] == 'q' || line[0] == 'Q') && line[1] == 0) return 0;
    if (line[0] != 0) strcpy(volumeName, line);
    return 1;
}

bool AskRetryOnTerminal(const char* text, const char* caption) {
    EraseProgress();
    fprintf(stderr, "%s: %s\n[r]etry or [c]ancel: ", caption, text);
    char line[16];
    if (!ReadAnswer(line, sizeof line)) {
        fputc('\n', stderr);
        return false;
    }
    return line[0] == 'r' || line[0] == 'R';
}

}  // namespace

void SetConsoleVerbosity(ConsoleVerbosity chosen) {
    verbosity = chosen;
}

void EndProgressLine() {
    EraseProgress();
}

void ShowConsoleLine(const char* text) {
    WriteLine(false, text);
}

void PrintLine(const char* text) {
    WriteWholeLine(false, text);
}

void PrintErrorLine(const char* text) {
    WriteWholeLine(true, text);
}

void InstallConsoleFrontEnd() {
    FrontEnd frontEnd = {};
    frontEnd.appendUtf8Line = WriteLine;
    frontEnd.fetchText = FetchText;
    // A console has no window messages to pump; Ctrl-C ends the process through the default
    // handler.
    frontEnd.setProgress = DrawProgress;
    frontEnd.finishAfterFatalError = EndAfterFatalError;
    frontEnd.runPasswordPrompt = AskPasswordOnTerminal;
    frontEnd.runReplacePrompt = AskReplaceOnTerminal;
    frontEnd.runRenamePrompt = AskNewName;
    frontEnd.askNextVolume = AskForNextVolume;
    frontEnd.askRetryCancel = AskRetryOnTerminal;
    InstallFrontEnd(frontEnd);
}
