// cli/commands/run_kvo.cpp - kvo's entry: parses the command line and runs one command.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/message_block.h"
#include "extract/error_report.h"
#include "platform/text.h"

int RunKvo(const std::vector<std::string>& args) {
    FillLeadByteTable();
    g_errorReport.Reset();
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        fputs(CLI_USAGE, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        printf("kvo %s\n", KVO_VERSION_TEXT);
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
    case CliCommand::Extract:
        return RunExtract(request);
    case CliCommand::List:
        return RunList(request);
    case CliCommand::Test:
        return RunTest(request);
    case CliCommand::LangTemplate:
        fputs(MessageTemplate(request.layoutEntries).c_str(), stdout);
        return static_cast<int>(ExitCode::Done);
    }
    return static_cast<int>(ExitCode::Fatal);
}

bool ArgumentsToUtf8(int argc, char** argv, std::vector<std::string>& args) {
    for (int k = 1; k < argc; k++) {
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
