// platform/win32/console_input_win32.cpp - console input with echo switched off by its mode.
#include <windows.h>

#include <cstdio>

#include "platform/console_input.h"

bool InputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int ErrorTerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool ReadHiddenLine(char* buffer, int bufferBytes) {
    if (bufferBytes <= 0 || !InputIsTerminal()) return false;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved;
    GetConsoleMode(input, &saved);
    SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    bool got = fgets(buffer, bufferBytes, stdin) != nullptr;
    SetConsoleMode(input, saved);
    fputc('\n', stderr);  // the typed line end was not shown either
    return FinishAnswerLine(buffer, got);
}
