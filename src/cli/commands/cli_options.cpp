// cli/commands/cli_options.cpp - the command line of kvo, parsed into one request.
#include "cli/commands/cli_options.h"

#include <cstdint>

#include "crypt/key_setup.h"
#include "pack/ppm_encoder.h"

// The ranges stated here for -m (0 to 5) and -mt (1 to MAX_PACK_THREADS, 64) are the ones
// ParseOption enforces, and the commands beside each option are the ones it accepts the option
// for. A change to either side should be made in the other too.
const char* const CLI_USAGE =
    "usage: kvo a [-q] [-m0..-m5] [-mtN] [-s] [--filter=F] [--ppm=auto|off|ORDER:MiB]\n"
    "             [-z SCRIPT] [-p[PW]|-hp[PW]] [--sfx[=MODULE]] [-v SIZE [--old-names]] [-y]\n"
    "             ARCHIVE FILES...\n"
    "                                  add files and folders to a new archive or setup program\n"
    "       kvo x [-q] [-y] [-o+|-o-] [-p[PW]] ARCHIVE [DEST]  extract into DEST (default: here)\n"
    "       kvo l [-v] [--json] [-p[PW]] ARCHIVE          list the entries\n"
    "       kvo t [-q] [--json] [-p[PW]] ARCHIVE          test every entry\n"
    "       kvo lang-template [--dialogs]                 print a message block to translate\n"
    "  -m0  store; -m1 fastest .. -m5 best packing (default -m3)\n"
    "  -mtN pack with N threads (1-64; default: one per processor). The archive is the same\n"
    "       whatever N; a solid archive packs on one. At -m4 and -m5 the threads the files\n"
    "       leave over find matches ahead of the parsing\n"
    "  -s   solid: the files are packed as one stream\n"
    "  --ppm  the PPM model packs text tighter than LZ. auto (default): text-like files at -m4\n"
    "         and -m5, order 12 with a 64 MiB model (extracting needs as much memory); off:\n"
    "         never; ORDER:MiB: every file, order 2-16 or 19, 22 .. 64, model 1-256 MiB\n"
    "  --filter=auto   filters chosen by content from -m3 on: x86 code, 24-bit bitmaps, PCM audio,\n"
    "         tables of fixed-size records\n"
    "  --filter=none   no filters\n"
    "  --filter=x86 | rgb:WIDTH | audio:CHANNELS | delta:N  one filter over every packed file:\n"
    "         x86 calls and jumps; pixels of WIDTH per row; CHANNELS bytes per sample frame;\n"
    "         records of N bytes\n"
    "  -z   take the archive comment (the installer script) from a file\n"
    "  -p   encrypt the files' data (a), or the password to read with; without PW it is asked\n"
    "  -hp  encrypt the headers too: names and the comment need the password\n"
    "  --sfx  write a setup program: the installer module (default zovexsfx.exe beside kvo),\n"
    "         then the archive\n"
    "  --lang=FILE  with --sfx: put the message block FILE (translations) before the archive\n"
    "  --dialogs    lang-template: add each dialog's size entry and the layout entry\n"
    "  -v   a: split the archive into volumes of at most SIZE bytes (suffix k, m or g: KiB, MiB,\n"
    "       GiB), named ARCHIVE.part1.kvo, .part2.kvo ... (a setup program's first part .exe)\n"
    "  --old-names  name the volumes ARCHIVE.kvo (or .exe), .k00, .k01 ...\n"
    "  -y   a: replace an existing archive; x: replace existing files (as -o+)\n"
    "  -o+  replace existing files; -o- keep them (x); otherwise kvo asks on a terminal\n"
    "  -q   quiet: errors only (no per-file lines, no progress line)\n"
    "  -v   l: every field of each entry (method, host system, all times)\n"
    "  --json  l, t: one JSON document on stdout (see kvo(1) for its shape)\n"
    "       kvo --help | --version\n";

namespace {

// -p and -hp take the rest of the option as the password.
bool TakePassword(const std::string& option, size_t prefix, CliRequest& request,
                  std::string& error) {
    // This is set even when nothing follows the option. An empty password with passwordOption true
    // means the password is to be asked at the terminal.
    request.passwordOption = true;
    request.password = option.substr(prefix);
    // The longest password accepted is PASSWORD_BYTES - 1 bytes, and the message names that bound.
    // The count is in UTF-8 bytes, so non-ASCII characters reach the limit sooner than their count
    // suggests.
    if (request.password.size() >= static_cast<size_t>(PASSWORD_BYTES)) {
        error = "the password is longer than " + std::to_string(PASSWORD_BYTES - 1) + " bytes";
        return false;
    }
    return true;
}

// --ppm=auto, --ppm=off or --ppm=ORDER:MiB with an order that a block header can carry.
bool TakePpmOption(const std::string& option, CliRequest& request, std::string& error) {
    // The caller has matched the "--ppm=" prefix, so this skips its six characters.
    const std::string value = option.substr(6);
    if (value == "auto" || value == "off") {
        request.ppm = value == "auto" ? PpmOption::Auto : PpmOption::Off;
        return true;
    }
    int order = 0;
    int memory = 0;
    size_t colon = value.find(':');
    // This accepts only a one- or two-digit order, a colon, and one to three digits of memory,
    // with no second colon. For example "12:64" passes with colon at 2, while "123:4", "12:" and
    // "a:5" fail. Because the parts are so short, std::stoi below can neither throw nor overflow.
    bool digits = colon != std::string::npos && colon > 0 && colon < 3 &&
                  value.size() - colon - 1 > 0 && value.size() - colon - 1 <= 3 &&
                  value.find_first_not_of("0123456789:") == std::string::npos &&
                  value.find(':', colon + 1) == std::string::npos;
    if (digits) {
        order = std::stoi(value.substr(0, colon));
        memory = std::stoi(value.substr(colon + 1));
    }
    // A malformed value leaves order and memory at 0, so it fails here with the same message as an
    // out-of-range one. PpmOrderCode answers negative for an order it refuses.
    if (PpmOrderCode(order) < 0 || memory < 1 || memory > static_cast<int>(PPM_MAX_MEMORY_MIB)) {
        error = "option --ppm= takes auto, off or ORDER:MiB (order 2-16 or 19, 22 .. 64; 1-256 MiB)";
        return false;
    }
    request.ppm = PpmOption::Force;
    request.ppmOrder = order;
    request.ppmMemoryMiB = memory;
    return true;
}

// A volume size: a decimal count of bytes with an optional k, m or g (binary multiples).
bool ParseVolumeSize(const std::string& text, uint64_t& bytes) {
    // A leading digit is required, so "", "k", "-5" and "+5" are all refused.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    uint64_t value = 0;
    size_t at = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++) {
        // The check comes before the multiply: whenever value * 10 + 9 could pass UINT64_MAX, the
        // text is refused, so the sum never wraps.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    }
    int shift = 0;
    // At most one character may follow the digits, and it must be a suffix; "64kb" or "7 m" end at
    // the refusal below. For example, "700m" stops with at = 3 and gives shift 20.
    if (at + 1 == text.size()) {
        switch (text[at]) {
        case 'k':
        case 'K':
            shift = 10;
            break;
        case 'm':
        case 'M':
            shift = 20;
            break;
        case 'g':
        case 'G':
            shift = 30;
            break;
        default:
            return false;
        }
    } else if (at != text.size()) {
        return false;
    }
    // Zero is refused because a volumeBytes of 0 means a single file. A value whose shift would
    // push bits off the top is refused too. For example, "700m" gives 700 << 20 = 734003200 and
    // "1g" gives 1073741824.
    if (value == 0 || value > (UINT64_MAX >> shift)) return false;
    bytes = value << shift;
    return true;
}

// This interprets args[at] for the command already in request. It advances at past a value taken
// from the next argument (-v, -z), so the caller's loop skips it. Matches are tried in this order
// and the first one wins.
bool ParseOption(const std::vector<std::string>& args, size_t& at, CliRequest& request,
                 std::string& error) {
    const std::string& option = args[at];
    const bool adding = request.command == CliCommand::Add;
    const bool extracting = request.command == CliCommand::Extract;
    const bool listing = request.command == CliCommand::List;
    const bool testing = request.command == CliCommand::Test;
    if ((adding || extracting || testing) && option == "-q") {
        request.quiet = true;
        return true;
    }
    if (listing && option == "-v") {
        request.verbose = true;
        return true;
    }
    if ((listing || testing) && option == "--json") {
        request.json = true;
        return true;
    }
    // Exactly three characters are required, so "-m6" and "-m10" fall through. "-mt4" is four
    // characters long and reaches the -mt test instead.
    if (adding && option.size() == 3 && option.compare(0, 2, "-m") == 0 && option[2] >= '0' &&
        option[2] <= '5') {
        request.method = option[2] - '0';
        return true;
    }
    // The count may be at most two digits, so std::stoi is always safe. An empty or non-numeric
    // count becomes 0 and gets the range error; for example "-mt4" gives 4, while "-mt" and
    // "-mt65" are refused.
    if (adding && option.compare(0, 3, "-mt") == 0) {
        const std::string count = option.substr(3);
        const bool digits = !count.empty() && count.size() <= 2 &&
                            count.find_first_not_of("0123456789") == std::string::npos;
        request.threads = digits ? std::stoi(count) : 0;
        if (request.threads < 1 || request.threads > MAX_PACK_THREADS) {
            error = "option -mt needs a thread count from 1 to " +
                    std::to_string(MAX_PACK_THREADS) + ", such as -mt4";
            return false;
        }
        return true;
    }
    if (adding && option.compare(0, 6, "--ppm=") == 0) return TakePpmOption(option, request, error);
    if (adding && option.compare(0, 9, "--filter=") == 0) {
        if (!ParseFilterOption(option.substr(9), request.filter)) {
            error = "unknown filter in " + option +
                    " (none, auto, x86, rgb:WIDTH, audio:CHANNELS or delta:N)";
            return false;
        }
        return true;
    }
    if (adding && option == "-s") {
        request.solid = true;
        return true;
    }
    // For a, every option starting with -v is read as a volume size, either attached ("-v700m") or
    // as the next argument ("-v 700m"). With no next argument the size is "", which
    // ParseVolumeSize refuses.
    if (adding && option.compare(0, 2, "-v") == 0) {
        const std::string size =
            option.size() > 2 ? option.substr(2) : (at + 1 < args.size() ? args[++at] : "");
        if (!ParseVolumeSize(size, request.volumeBytes)) {
            error = "option -v needs a volume size such as 700m, 64k or 1000000";
            return false;
        }
        return true;
    }
    if (adding && option == "--old-names") {
        request.oldVolumeNames = true;
        return true;
    }
    // For x, -y also sets ReplaceAll. Because options are applied in order, the last of -y, -o+
    // and -o- decides: "-y -o-" keeps existing files.
    if ((adding || extracting) && option == "-y") {
        request.assumeYes = true;
        if (extracting) request.replace = ReplacePolicy::ReplaceAll;
        return true;
    }
    // Both accepted spellings are three characters long, so option[2] is always '+' or '-'.
    if (extracting && (option == "-o+" || option == "-o-")) {
        request.replace =
            option[2] == '+' ? ReplacePolicy::ReplaceAll : ReplacePolicy::SkipExisting;
        return true;
    }
    // Like -v, the file name is either attached or taken from the next argument, whatever that
    // argument looks like.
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
    // The three characters "-hp" are skipped. For commands other than a, "-hp" does not begin with
    // "-p", so it ends at the unknown-option error.
    if (adding && option.compare(0, 3, "-hp") == 0) {
        request.encryptHeaders = true;
        return TakePassword(option, 3, request, error);
    }
    // This test has no command check. The text after "-p" is the password: "-pabc" gives "abc",
    // and a bare "-p" gives an empty one.
    if (option.compare(0, 2, "-p") == 0) return TakePassword(option, 2, request, error);
    // "--sfx" (five characters) leaves sfxModule empty, which selects the module beside kvo.
    // "--sfx=M" takes "M", and a bare "--sfx=" is refused just below.
    if (adding && (option == "--sfx" || option.compare(0, 6, "--sfx=") == 0)) {
        request.sfx = true;
        request.sfxModule = option.size() > 6 ? option.substr(6) : "";
        if (option.size() == 6 && option.back() == '=') {
            error = "option --sfx= needs a module file";
            return false;
        }
        return true;
    }
    // The requirement that --lang comes with --sfx is checked after all arguments are read, since
    // the two may appear in either order.
    if (adding && option.compare(0, 7, "--lang=") == 0) {
        request.langFile = option.substr(7);
        if (request.langFile.empty()) {
            error = "option --lang= needs a message block file";
            return false;
        }
        return true;
    }
    if (request.command == CliCommand::LangTemplate && option == "--dialogs") {
        request.layoutEntries = true;
        return true;
    }
    // This also catches options that exist but belong to another command, such as --json with a.
    error = "unknown option " + option;
    return false;
}

}  // namespace

// The first argument names the command. The rest are options or names, with options allowed
// anywhere until "--". Checks that involve several arguments run once the loop has seen them all.
bool ParseCommandLine(const std::vector<std::string>& args, CliRequest& request,
                      std::string& error) {
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& command = args[0];
    if (command == "a") {
        request.command = CliCommand::Add;
    } else if (command == "x") {
        request.command = CliCommand::Extract;
    } else if (command == "l") {
        request.command = CliCommand::List;
    } else if (command == "t") {
        request.command = CliCommand::Test;
    } else if (command == "lang-template") {
        request.command = CliCommand::LangTemplate;
    } else {
        error = "unknown command " + command;
        return false;
    }

    std::vector<std::string> names;
    bool optionsEnded = false;
    // at is passed by reference so that ParseOption can consume an option's value.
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
    if (request.command == CliCommand::LangTemplate) {
        if (names.empty()) return true;
        error = "unexpected argument " + names[0];
        return false;
    }
    if (!request.langFile.empty() && !request.sfx) {
        error = "option --lang needs --sfx: the message block goes into a setup program";
        return false;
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
    // A volumeBytes of 0 can only mean -v was absent, because ParseVolumeSize refuses zero.
    if (request.oldVolumeNames && request.volumeBytes == 0) {
        error = "option --old-names needs -v";
        return false;
    }
    // For x, the name after the archive is the destination. For example, "x a.kvo out" gives
    // destination "out"; any further name stays in files and is refused below.
    if (request.command == CliCommand::Extract && !request.files.empty()) {
        request.destination = request.files[0];
        request.files.erase(request.files.begin());
    }
    // l and t accept only the archive name, and the same applies to x after its destination is
    // taken.
    if (request.command != CliCommand::Add && !request.files.empty()) {
        error = "unexpected argument " + request.files[0];
        return false;
    }
    return true;
}
