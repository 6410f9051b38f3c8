// cli/commands/cli_options.h - the command line of kvo, parsed into one request.
//
// kvo COMMAND [OPTIONS] ARCHIVE [FILES... | DEST]; options may also follow the archive name, and
// `--` ends them. Each option is known to the commands it applies to; anything else is refused
// with a message, never guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interaction/user_interface.h"
#include "pack/filter_choice.h"

enum class CliCommand { Add, List, Test, Extract, LangTemplate };

// --ppm: the PPM model for text-like files at -m4 and -m5, never, or for every file.
enum class PpmOption { Auto, Off, Force };

// -mtN: at most this many packing threads (the memory cap of pack/parallel_packer.h may allow
// fewer).
constexpr int MAX_PACK_THREADS = 64;

struct CliRequest {
    CliCommand command = CliCommand::List;
    int method = 3;          // -m0 (store) .. -m5 (best)
    bool solid = false;      // -s: one stream through all files
    int threads = 0;         // -mtN (a): packing threads; 0: one per processor
    PpmOption ppm = PpmOption::Auto;  // --ppm=auto|off|ORDER:MiB (a)
    int ppmOrder = 0;                 // with Force: the model's order and memory
    int ppmMemoryMiB = 0;
    FilterOption filter;              // --filter=...: by content (default), none, or forced
    bool quiet = false;      // -q (a, x, t): errors only, no per-file lines, no progress line
    bool verbose = false;    // -v (l): every field of each entry
    bool json = false;       // --json (l, t): one JSON document instead of the lines
    bool assumeYes = false;  // -y: replace an existing archive (a) or existing files (x)
    ReplacePolicy replace = ReplacePolicy::Ask;  // -o+ / -o- (x); -y also means -o+
    std::string commentFile;                     // -z FILE
    // -p[PW] / -hp[PW]. Without a text after the option the password is asked on the terminal:
    // before packing for `a`, when the archive needs it for the others.
    bool passwordOption = false;
    std::string password;         // UTF-8, as given
    bool encryptHeaders = false;  // -hp (a)
    bool sfx = false;             // --sfx[=MODULE] (a): write a setup program
    std::string sfxModule;        // empty: the module beside the kvo program
    std::string langFile;         // --lang=FILE (a, with --sfx): the message block to carry
    bool layoutEntries = false;   // --dialogs (lang-template): the scale and layout entries too
    uint64_t volumeBytes = 0;     // -v SIZE (a): volumes of at most this size; 0: one file
    bool oldVolumeNames = false;  // --old-names (a): name.kvo, name.k00 ... not name.partN.kvo
    std::string archive;
    std::vector<std::string> files;  // a: what to add
    std::string destination;         // x: the folder to extract into (empty: the current one)
};

// Text printed for `kvo`, `kvo -h` and every usage error.
extern const char* const CLI_USAGE;

// Parses the arguments after the program name. False with a message in `error` for an unknown
// command or option, a missing value, or missing names.
bool ParseCommandLine(const std::vector<std::string>& args, CliRequest& request,
                      std::string& error);
