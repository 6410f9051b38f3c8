// cli/commands/commands.h - the commands of kvo: add, extract, list, test.
//
// Each returns the process exit code: the error report's code, or a code of its own for problems
// the report does not see (usage, existing output, unreadable input).
#pragma once

#include <string>
#include <vector>

#include "cli/commands/cli_options.h"

int RunAdd(const CliRequest& request);
int RunExtract(const CliRequest& request);
int RunList(const CliRequest& request);
int RunTest(const CliRequest& request);
// Parses the arguments (after the program name, UTF-8) and runs the command; usage errors print
// CLI_USAGE and give exit code 2.
int RunKvo(const std::vector<std::string>& args);
// The program's arguments, which arrive in the ANSI code page, as UTF-8: the form kvo uses for
// names on every system. False (with a message) for one that does not fit a name buffer.
bool ArgumentsToUtf8(int argc, char** argv, std::vector<std::string>& args);
