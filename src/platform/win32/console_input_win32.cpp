// platform/win32/console_input_win32.cpp - the Windows console: input with echo switched off by
// its mode, output in UTF-16 to a console and as UTF-8 bytes to a file or pipe.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console_input.h"

namespace {

// Whether the standard output or error handle is a console, asked once for each: the handles do
// not change during a run, and every question goes to the console driver (under Wine one request
// to its server per line written, bench/install_bench.sh, 2026-12-13).
bool IsConsoleOutput(bool toError) {
    static signed char known[2] = {-1, -1};
    signed char& answer = known[toError ? 1 : 0];
    if (answer < 0) {
        DWORD mode;
        answer =
            GetConsoleMode(GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), &mode) != 0
                ? 1
                : 0;
    }
    return answer != 0;
}

}  // namespace

bool InputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void WriteTerminalText(bool toError, const char* text, size_t count) {
    FILE* stream = toError ? stderr : stdout;
    fflush(stream);
    if (!IsConsoleOutput(toError)) {
        // Through the descriptor, whose text mode ends lines as files on Windows end them.
        const auto written = _write(fileno(stream), text, static_cast<unsigned>(count));
        static_cast<void>(written);
        return;
    }
    HANDLE handle = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // A line longer than the buffer goes in pieces cut between characters.
    constexpr size_t PIECE_BYTES = 4096;
    wchar_t wide[PIECE_BYTES];
    while (count > 0) {
        size_t piece = count;
        if (piece > PIECE_BYTES) {
            piece = PIECE_BYTES;
            while (piece > 0 && (static_cast<unsigned char>(text[piece]) & 0xC0) == 0x80)
                piece--;
            if (piece == 0) piece = PIECE_BYTES;
        }
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), wide, PIECE_BYTES);
        DWORD written;
        if (units > 0) WriteConsoleW(handle, wide, static_cast<DWORD>(units), &written, nullptr);
        text += piece;
        count -= piece;
    }
}

int ErrorTerminalColumns() {
    // A console's width may change while the run goes on; a file or pipe stays one.
    if (!IsConsoleOutput(true)) return 0;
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
