// cli/main.cpp - the kvo command: builds, lists and tests archives.
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "interaction/error_report.h"
#include "ui/console/console_ui.h"

int main(int argc, char** argv) {
    InstallConsoleFrontEnd();
    InstallErrorReport();
    std::vector<std::string> args;
    if (!ArgumentsToUtf8(argc, argv, args)) return 2;
    return RunKvo(args);
}
