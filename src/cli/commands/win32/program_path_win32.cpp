// cli/commands/win32/program_path_win32.cpp - the running program's path from its module handle.
#include <windows.h>

#include <vector>

#include "cli/commands/program_path.h"

std::filesystem::path RunningProgramPath() {
    // The path may be longer than MAX_PATH; grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::filesystem::path(buffer.data());
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}
