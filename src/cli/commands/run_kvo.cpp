// cli/commands/run_kvo.cpp - kvo's entry: parses the command line and runs one command.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "extract/error_report.h"
#include "platform/text.h"

int RunKvo(int argc, char** argv) {
    FillLeadByteTable();
    g_errorReport.Reset();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        fputs(CLI_USAGE, stdout);
        return 0;
    }
    CliRequest request;
    std::string error;
    if (!ParseCommandLine(args, request, error)) {
        fprintf(stderr, "kvo: %s\n%s", error.c_str(), CLI_USAGE);
        return static_cast<int>(ExitCode::Fatal);
    }
    switch (request.command) {
    case CliCommand::Add:
        return RunAdd(request);
    case CliCommand::List:
        return RunList(request);
    case CliCommand::Test:
        return RunTest(request);
    }
    return static_cast<int>(ExitCode::Fatal);
}
