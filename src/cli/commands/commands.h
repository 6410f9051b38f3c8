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
// The program's arguments after its name as UTF-8, the form kvo uses for names on every system:
// on Windows read from the UTF-16 command line (argv is in the ANSI code page, which loses every
// character beyond it), elsewhere argv as it comes. False (with a message) for one that does not
// fit a name buffer.
bool ArgumentsToUtf8(int argc, char** argv, std::vector<std::string>& args);
