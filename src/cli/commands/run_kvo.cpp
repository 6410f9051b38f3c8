// cli/commands/run_kvo.cpp - kvo's entry: parses the command line and runs one command.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/message_block.h"
#include "interaction/error_report.h"
#include "platform/text.h"
#include "ui/console/console_ui.h"

int RunKvo(const std::vector<std::string>& args) {
    // Both steps run before the arguments are looked at, so each call of RunKvo starts with the
    // table filled and a fresh error report.
    FillLeadByteTable();
    g_errorReport.Reset();
    // Help and version are recognised only as the sole argument. Beside others they go to the
    // parser like any argument.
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
        // A parse failure prints the message and the usage on stderr and returns Fatal without
        // running any command.
        PrintErrorLine(("kvo: " + error).c_str());
        fputs(CLI_USAGE, stderr);
        return static_cast<int>(ExitCode::Fatal);
    }
    // A JSON document on stdout must not be interleaved with lines.
    SetConsoleVerbosity(request.quiet || request.json ? ConsoleVerbosity::Quiet
                                                      : ConsoleVerbosity::Normal);
    // Fatal remains the result if the switch meets a command it has no case for.
    int exitCode = static_cast<int>(ExitCode::Fatal);
    switch (request.command) {
    case CliCommand::Add:
        exitCode = RunAdd(request);
        break;
    case CliCommand::Extract:
        exitCode = RunExtract(request);
        break;
    case CliCommand::List:
        exitCode = RunList(request);
        break;
    case CliCommand::Test:
        exitCode = RunTest(request);
        break;
    case CliCommand::LangTemplate:
        // The template always ends with exit code Done.
        fputs(MessageTemplate(request.layoutEntries).c_str(), stdout);
        exitCode = static_cast<int>(ExitCode::Done);
        break;
    }
    // The progress line is ended whatever the command returned, before the code goes back to the
    // caller.
    EndProgressLine();
    return exitCode;
}
