// platform/posix/console_input_posix.cpp - the terminal on Linux: input with echo switched off by
// termios, output as the UTF-8 it is.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console_input.h"

bool InputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

void WriteTerminalText(bool toError, const char* text, size_t count) {
    FILE* stream = toError ? stderr : stdout;
    fflush(stream);
    const auto written = write(fileno(stream), text, count);
    static_cast<void>(written);
}

int ErrorTerminalColumns() {
    if (isatty(STDERR_FILENO) == 0) return 0;
    winsize size;
    // A terminal that does not tell its size gets the classic 80 columns.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

bool ReadHiddenLine(char* buffer, int bufferBytes) {
    if (bufferBytes <= 0 || !InputIsTerminal()) return false;
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    bool got = fgets(buffer, bufferBytes, stdin) != nullptr;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    fputc('\n', stderr);  // the typed line end was not shown either
    return FinishAnswerLine(buffer, got);
}
