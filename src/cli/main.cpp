// cli/main.cpp - the kvo command: builds, lists and tests archives.
#include "cli/commands/commands.h"

int main(int argc, char** argv) { return RunKvo(argc, argv); }
