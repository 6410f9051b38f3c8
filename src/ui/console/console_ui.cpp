// ui/console/console_ui.cpp - the user-interface functions for the kvo command line.
//
// Normal lines go to stdout, error lines and prompts to stderr. Prompts read a line from stdin
// only when it is a terminal; without one (scripts, pipes, CI) every prompt answers Cancel, which
// stops the run, so kvo never waits for input that cannot come. A password is read with the
// terminal's echo off.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "extract/installer_state.h"
#include "platform/console_input.h"
#include "ui/front_end.h"
#include "ui/string_table.h"
#include "ui/user_interface.h"

namespace {

// A progress figure is on stderr's current line and must be erased before the next line.
bool progressShown;
uint32_t shownPercent;

void EraseProgress() {
    if (progressShown) {
        fputs("\r     \r", stderr);
        progressShown = false;
    }
}

// One answer line from a terminal into line (at most lineBytes - 1 bytes, no line end). False when
// stdin is no terminal or has ended.
bool ReadAnswer(char* line, int lineBytes) {
    if (!InputIsTerminal()) return false;
    fflush(stderr);
    return FinishAnswerLine(line, fgets(line, lineBytes, stdin) != nullptr);
}

}  // namespace

void AppendLine(bool isError, const char* text) {
    EraseProgress();
    FILE* stream = isError ? stderr : stdout;
    // One write per line. On a Windows console the C runtime's streams have no buffer and write
    // a character at a time (measured under Wine: 20 console writes for one line of 20
    // characters), so the line goes out through the descriptor, after whatever the stream holds.
    char line[LOG_LINE_LIMIT + 1];
    const size_t length = strlen(text);
    if (length >= sizeof line - 1) {
        fputs(text, stream);
        fputc('\n', stream);
        return;
    }
    memcpy(line, text, length);
    line[length] = '\n';
    fflush(stream);
    // A line that cannot be written (a closed pipe) is lost, as it was through the stream.
    const auto written = write(fileno(stream), line, static_cast<unsigned>(length + 1));
    static_cast<void>(written);
}

int FetchEnglishText(int id, char* buffer, int bufferBytes) {
    const char* text = CompiledEnglishText(id);
    if (text == nullptr || bufferBytes <= 0) {
        if (bufferBytes > 0) buffer[0] = 0;
        return 0;
    }
    int length = static_cast<int>(strlen(text));
    if (length > bufferBytes - 1) length = bufferBytes - 1;
    memcpy(buffer, text, length);
    buffer[length] = 0;
    return length;
}

void PumpOneMessage() {
    // A console has no window messages; Ctrl-C ends the process through the default handler.
}

void SetProgress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
    const uint32_t percent =
        ProgressPercent(static_cast<uint32_t>(done), static_cast<uint32_t>(total));
    if ((progressShown && percent == shownPercent) || !isatty(STDERR_FILENO)) return;
    fflush(stdout);
    fprintf(stderr, "\r%3u%%", percent);
    progressShown = true;
    shownPercent = percent;
}

void FinishAfterFatalError() {
    EraseProgress();
    g_installer.finished = true;
    g_installer.extracting = false;
    g_installer.fatalStop = true;
}

bool RunPasswordPrompt(const char* fileName, char* out) {
    EraseProgress();
    if (!InputIsTerminal()) {
        fprintf(stderr, "%s is encrypted: give the password with -p\n", fileName);
        return false;
    }
    fprintf(stderr, "Enter password for the encrypted file %s: ", fileName);
    fflush(stderr);
    return ReadHiddenLine(out, PASSWORD_LIMIT);
}

ReplaceChoice RunReplacePrompt(const char* name, uint32_t, uint32_t) {
    EraseProgress();
    for (;;) {
        fprintf(stderr, "%s exists. Replace it? [y]es, [n]o, [A]ll, n[e]ver, [r]ename, [q]uit: ", name);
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

bool RunRenamePrompt(char* name) {
    fprintf(stderr, "New name for %s: ", name);
    char line[RENAME_LIMIT];
    if (!ReadAnswer(line, sizeof line) || line[0] == 0) return false;
    strcpy(name, line);
    return true;
}

int AskNextVolume(char* volumeName) {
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

bool AskRetryCancel(const char* text, const char* caption) {
    EraseProgress();
    fprintf(stderr, "%s: %s\n[r]etry or [c]ancel: ", caption, text);
    char line[16];
    if (!ReadAnswer(line, sizeof line)) {
        fputc('\n', stderr);
        return false;
    }
    return line[0] == 'r' || line[0] == 'R';
}
