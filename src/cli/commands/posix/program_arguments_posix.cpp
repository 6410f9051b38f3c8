// cli/commands/posix/program_arguments_posix.cpp - kvo's arguments on Linux: UTF-8 already.
#include <cstdio>

#include "cli/commands/commands.h"
#include "platform/text.h"

bool ArgumentsToUtf8(int argc, char** argv, std::vector<std::string>& args) {
    for (int k = 1; k < argc; k++) {
        // Through the wide form, so that an argument too long for a name is refused here as on
        // Windows, not cut somewhere below.
        WideChar wide[PATH_LIMIT];
        char utf8[PATH_LIMIT * 3];
        if (!AnsiToWide(argv[k], wide, PATH_LIMIT) || !WideToUtf8(wide, utf8, sizeof utf8)) {
            fprintf(stderr, "kvo: argument too long: %.60s...\n", argv[k]);
            return false;
        }
        args.push_back(utf8);
    }
    return true;
}
