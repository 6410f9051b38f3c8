// cli/commands/win32/program_arguments_win32.cpp - kvo's arguments on Windows, from the UTF-16
// command line, so that names beyond the ANSI code page reach kvo intact.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "cli/commands/commands.h"
#include "platform/text.h"

bool ArgumentsToUtf8(int, char**, std::vector<std::string>& args) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        fprintf(stderr, "kvo: cannot read the command line\n");
        return false;
    }
    bool ok = true;
    for (int k = 1; k < count && ok; k++) {
        char utf8[PATH_LIMIT * 3];
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, utf8, sizeof utf8, nullptr, nullptr);
        if (bytes == 0 || lstrlenW(wide[k]) >= PATH_LIMIT) {
            fprintf(stderr, "kvo: argument %d is too long\n", k);
            ok = false;
        } else {
            args.push_back(utf8);
        }
    }
    LocalFree(wide);
    return ok;
}
