// cli/commands/commands.h - the commands of kvo: add, list, test.
//
// Each returns the process exit code: the error report's code, or a code of its own for problems
// the report does not see (usage, existing output, unreadable input).
#pragma once

#include "cli/commands/cli_options.h"

int RunAdd(const CliRequest& request);
int RunList(const CliRequest& request);
int RunTest(const CliRequest& request);
// Parses the arguments and runs the command; usage errors print CLI_USAGE and give exit code 2.
int RunKvo(int argc, char** argv);
