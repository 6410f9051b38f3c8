// pack/archive_inputs.h - turns the paths named to `kvo a` into the list of entries to store.
//
// A named file or folder is stored under its own last name component; a folder brings everything
// below it, itself first, so that empty folders are kept. Names inside the archive use `\`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

struct InputEntry {
    std::filesystem::path path;  // where the data comes from
    EntryInfo info;              // what the archive records
};

// The entries for `paths`, in archive order (each folder before its contents, names sorted).
// False with a message in `error` for a missing or unreadable input or a name that cannot be
// stored; `warnings` collects what was passed over (symbolic links to folders).
bool CollectInputs(const std::vector<std::string>& paths, std::vector<InputEntry>& entries,
                   std::string& error, std::vector<std::string>& warnings);

// The name of a path as UTF-16; false when it is not valid text (a Linux name that is not UTF-8).
bool PathToUtf16(const std::filesystem::path& path, std::u16string& out);
// The narrow (ANSI code page) and wide forms of a path for the platform's file functions; false
// when either does not fit a name buffer.
bool PathToPlatformNames(const std::filesystem::path& path, std::string& narrow,
                         std::u16string& wide);
