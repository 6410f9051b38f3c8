// cli/commands/cli_options.h - the command line of kvo, parsed into one request.
//
// kvo COMMAND [OPTIONS] ARCHIVE [FILES...]; options may also follow the archive name, and `--`
// ends them. Each option is known to the commands it applies to; anything else is refused with a
// message, never guessed at.
#pragma once

#include <string>
#include <vector>

enum class CliCommand { Add, List, Test };

struct CliRequest {
    CliCommand command = CliCommand::List;
    int method = 3;           // -m0 (store) .. -m5 (best)
    bool solid = false;       // -s: one LZ stream through all files
    bool assumeYes = false;   // -y: replace an existing archive
    std::string commentFile;  // -z FILE
    std::string archive;
    std::vector<std::string> files;
};

// Text printed for `kvo`, `kvo -h` and every usage error.
extern const char* const CLI_USAGE;

// Parses the arguments after the program name. False with a message in `error` for an unknown
// command or option, a missing value, or missing names.
bool ParseCommandLine(const std::vector<std::string>& args, CliRequest& request,
                      std::string& error);
