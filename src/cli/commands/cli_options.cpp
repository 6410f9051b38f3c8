// cli/commands/cli_options.cpp - the command line of kvo, parsed into one request.
#include "cli/commands/cli_options.h"

const char* const CLI_USAGE =
    "usage: kvo a [-m0..-m5] [-s] [-z COMMENT_FILE] [-y] ARCHIVE FILES...  add files and folders\n"
    "       kvo l ARCHIVE                                                 list the entries\n"
    "       kvo t ARCHIVE                                                 test every entry\n"
    "  -m0  store; -m1 fastest .. -m5 best packing (default -m3)\n"
    "  -s   solid: the files are packed as one stream\n"
    "  -z   take the archive comment (the installer script) from a file\n"
    "  -y   replace an existing archive\n";

namespace {

bool ParseOption(const std::vector<std::string>& args, size_t& at, CliRequest& request,
                 std::string& error) {
    const std::string& option = args[at];
    const bool adding = request.command == CliCommand::Add;
    if (adding && option.size() == 3 && option.compare(0, 2, "-m") == 0 && option[2] >= '0' &&
        option[2] <= '5') {
        request.method = option[2] - '0';
        return true;
    }
    if (adding && option == "-s") {
        request.solid = true;
        return true;
    }
    if (adding && option == "-y") {
        request.assumeYes = true;
        return true;
    }
    if (adding && option.compare(0, 2, "-z") == 0) {
        if (option.size() > 2) {
            request.commentFile = option.substr(2);
        } else if (at + 1 < args.size()) {
            request.commentFile = args[++at];
        } else {
            error = "option -z needs a file name";
            return false;
        }
        return true;
    }
    error = "unknown option " + option;
    return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CliRequest& request,
                      std::string& error) {
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& command = args[0];
    if (command == "a") {
        request.command = CliCommand::Add;
    } else if (command == "l") {
        request.command = CliCommand::List;
    } else if (command == "t") {
        request.command = CliCommand::Test;
    } else {
        error = "unknown command " + command;
        return false;
    }

    std::vector<std::string> names;
    bool optionsEnded = false;
    for (size_t at = 1; at < args.size(); at++) {
        const std::string& arg = args[at];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (!ParseOption(args, at, request, error)) return false;
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty()) {
        error = "no archive named";
        return false;
    }
    request.archive = names[0];
    request.files.assign(names.begin() + 1, names.end());
    if (request.command == CliCommand::Add && request.files.empty()) {
        error = "no files to add";
        return false;
    }
    if (request.command != CliCommand::Add && !request.files.empty()) {
        error = "unexpected argument " + request.files[0];
        return false;
    }
    return true;
}
