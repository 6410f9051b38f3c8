// driver/script/command_line.h - the module's command line: the silent switch and the tail.
//
// The tail is everything after the program name from its first space or "/"; it is passed on to
// setup programs unchanged. The silent switch is -s or /s (either case) outside double quotes.
#pragma once

#include "platform/base.h"

struct CommandLineInfo {
    char tail[PATH_LIMIT];  // empty when there is none or it held only spaces
    bool silent;            // the silent switch was given
};

// Splits the process command line. A tail longer than PATH_LIMIT - 1 characters is cut there.
void ReadCommandLine(const char* commandLine, CommandLineInfo* info);
