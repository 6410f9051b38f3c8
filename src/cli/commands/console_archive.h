// cli/commands/console_archive.h - opening an archive for kvo and showing its names.
#pragma once

#include <string>

class ArchiveReader;
struct FileEntry;

// Opens and identifies the archive for reading. 0 on success, otherwise the exit code: 6 when it
// cannot be opened, the recorded code or 2 when it is not an acceptable archive (the reader has
// logged why).
int OpenArchiveForReading(ArchiveReader& reader, const std::string& name);

// The entry's Unicode name if it has one, else its OEM name, in the ANSI code page.
std::string DisplayName(const FileEntry& entry);
