// extract/extraction.h - the extraction run: archives in, entries out below the current folder.
//
// Output names are archived paths made safe, relative to the current directory, which the caller
// has made the destination. Nothing is written outside it: every name loses its drive, share and
// parent-folder steps, and a name whose existing folders include a symbolic link (or another
// reparse point) is refused, so that no link planted in the destination or made by an earlier
// entry can lead a write elsewhere.
#pragma once

#include "extract/extract_options.h"

// Extracts every entry of the archive at modulePath (with its volumes) into the current folder,
// with replace for the files that exist already. The outcome is in g_errorReport.
void RunExtraction(const char* modulePath, const WideChar* wideModulePath, ReplacePolicy replace);

// The same run with options the caller prepared (masks, archives, password, security).
void ExtractAll(ExtractOptions& options);

// The same run over one archive that the caller has opened and identified with a reader made with
// options.archive, standing at the first block after the archive header; its archiveNames are not
// used.
void ExtractOpenArchive(ExtractOptions& options, ArchiveReader& reader);

// Hands one block that ReadBlock has just read to the extraction; true to go on with the next
// block, false to stop this archive. headerSize is ReadBlock's result.
bool ExtractEntry(ExtractSession& session, ExtractOptions& options, ArchiveReader& reader,
                  int headerSize);

// Whether an archived name (narrow, ANSI code page, with its wide form or null) is selected by
// the run's masks.
bool IsEntrySelected(ExtractOptions& options, const char* name, const WideChar* wideName);
