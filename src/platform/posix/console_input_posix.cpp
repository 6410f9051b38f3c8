// platform/posix/console_input_posix.cpp - terminal input with echo switched off by termios.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console_input.h"

bool InputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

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
