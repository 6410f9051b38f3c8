// pack/archive_inputs.h - turns the paths named to `kvo a` into the list of entries to store.
//
// A named file or folder is stored under its own last name component; a folder brings everything
// below it, itself first, so that empty folders are kept. Names inside the archive use `\`. Files
// are found, described and later read through the platform layer, so their names follow its rules
// (the wide name where the system has one, PATH_LIMIT units at most).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

// Where an entry's data comes from.
struct InputSource {
    std::string name;         // ANSI code page, for the platform's file functions
    std::u16string wideName;  // its wide form
    std::string shown;        // UTF-8, for messages
};

struct InputEntry {
    InputSource source;
    EntryInfo info;  // what the archive records
};

// The entries for `paths` (UTF-8), in archive order (each folder before its contents, names in
// the order of the system's own name form). False with a message in `error` for a missing or
// unreadable input or a name that cannot be stored; `warnings` collects what was passed over
// (symbolic links to folders).
bool CollectInputs(const std::vector<std::string>& paths, std::vector<InputEntry>& entries,
                   std::string& error, std::vector<std::string>& warnings);
