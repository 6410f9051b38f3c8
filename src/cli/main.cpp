// cli/main.cpp - the kvo command: builds, lists and tests archives.
#include <string>
#include <vector>

#include "cli/commands/commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    if (!ArgumentsToUtf8(argc, argv, args)) return 2;
    return RunKvo(args);
}
