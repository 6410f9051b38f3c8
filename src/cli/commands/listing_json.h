// cli/commands/listing_json.h - the JSON documents of `kvo l --json` and `kvo t --json`.
//
// The shape, documented in kvo(1) and kept stable: an object with "archive" (where the archive
// starts in its file and its flags) and "entries" (one object per file or folder, in archive
// order; entries cut over volumes appear once). Names are UTF-8 with `/` between folders on
// every system; times are as stored, "YYYY-MM-DDTHH:MM:SS.fffffff", and absent when unset.
#pragma once

#include <cstdint>
#include <string>

class ArchiveReader;
struct FileEntry;

// text as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

// The "archive" object for the archive that reader has just identified, in file path.
std::string ArchiveJson(ArchiveReader& reader, const std::string& path);

// The object of the entry that reader has just read; packSize counts every part of a cut entry.
std::string EntryJson(const FileEntry& entry, bool isFolder, int64_t packSize);

// The system an entry was archived on, as the JSON names it ("windows", "unix", ...).
const char* HostSystemName(uint8_t hostOs);

// The entry's name as UTF-8 with `/` between folders.
std::string Utf8EntryName(const FileEntry& entry);
