// cli/commands/console_archive.h - opening an archive for kvo and showing its names.
#pragma once

#include <string>

class ArchiveReader;
struct ArchiveOptions;
struct CliRequest;
struct FileEntry;

// The password given with -p into the options that the reader is made with (for encrypted
// headers; the entries take it from there). 0, or the exit code after a message.
int TakeReadPassword(const CliRequest& request, ArchiveOptions& options);

// Opens and identifies the archive for reading. 0 on success, otherwise the exit code: 6 when it
// cannot be opened, the recorded code or 2 when it is not an acceptable archive (the reader has
// logged why). narrow and wide receive the names the archive was opened by.
int OpenArchiveForReading(ArchiveReader& reader, const std::string& name, std::string& narrow,
                          std::u16string& wide);

// "Cannot open" for the archive named name (UTF-8), as an error of the run.
void ReportCannotOpen(const std::string& name);

// The entry's Unicode name if it has one, else its OEM name, in UTF-8, with the folder separator
// the system shows.
std::string DisplayName(const FileEntry& entry);
