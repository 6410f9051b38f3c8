// extract/extraction.cpp - the extraction run: options, archives, and the block loop of each.
#include "extract/extraction.h"

#include "interaction/error_report.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unix_mode.h"
#include "platform/wildcard.h"

namespace {

// This runs once per archive. A password set in the options replaces the session's; an empty one
// keeps whatever an earlier archive's prompt left. The flags are cleared so that a cut entry, a
// written entry or a signature from the previous archive cannot carry over.
void BeginArchive(ExtractSession& session, ExtractOptions& options, ArchiveReader& reader) {
    session.stream.archiveSize = reader.Length();
    if (options.archive.password[0] != 0) {
        TextCopyBounded(session.password, options.archive.password, sizeof(session.password));
    }
    session.stream.continuesInNextVolume = false;
    session.prevExtracted = false;
    session.signatureFound = false;
}

// ExtractFolder adds names and modes in pairs, so the i-th name goes with the i-th mode. This runs
// after the block loop so that a folder's files are written before its own bits can forbid it.
// Both lists are then cleared for the next archive.
void ApplyFolderModes(ExtractSession& session) {
    session.unixFolders.Rewind();
    const WideChar* wideName;
    size_t index = 0;
    while (const char* name = session.unixFolders.Next(&wideName)) {
        ApplyUnixMode(name, wideName, session.unixFolderModes[index++]);
    }
    session.unixFolders.Clear();
    session.unixFolderModes.Clear();
}

// The blocks of an identified archive, from the one after its archive header on.
void ExtractBlocks(ExtractSession& session, ExtractOptions& options, ArchiveReader& reader) {
    BeginArchive(session, options, reader);
    for (;;) {
        // A result of zero or less still goes to ExtractEntry, which then either ends the archive
        // or opens the next volume.
        int headerSize = reader.ReadBlock();
        if (!ExtractEntry(session, options, reader, headerSize)) break;
    }
    ApplyFolderModes(session);
}

void ProcessArchive(ExtractSession& session, ExtractOptions& options) {
    // A fresh reader serves each archive. Its volumes are reached through it, not through a new
    // ProcessArchive call.
    ArchiveReader reader(&options.archive);
    const WideChar* wideName = session.archiveWideName[0] != 0 ? session.archiveWideName : nullptr;
    if (!reader.OpenOrReport(session.archiveName, wideName)) {
        g_errorReport.RecordCode(ExitCode::OpenFailed);
        return;
    }
    if (!reader.Identify(true)) {
        // A file that is not an archive gets no message; only one named as an archive counts.
        if (HasExtension(session.archiveName, "kvo")) g_errorReport.RecordCode(ExitCode::NonFatal);
        return;
    }
    if (!reader.IsOpen()) return;  // the encrypted archive header could not be read
    ExtractBlocks(session, options, reader);
}

void BeginSession(ExtractSession& session, const ExtractOptions& options) {
    // The command letter goes to the stream as well, which passes it on when it continues into
    // another volume.
    session.stream.command = options.command[0];
    // The policy is copied, so "to all" answers change it for the session only and leave the
    // options as they are.
    session.replace = options.replace;
}

void EndSession(const ExtractSession& session, ExtractOptions& options) {
    // A test that found nothing to test has nothing to warn about: nothing was to be written.
    if (session.filesDone == 0 && !options.TestOnly()) g_errorReport.RecordCode(ExitCode::NonFatal);
    // The totals are overwritten, not added to. They cover every archive of the session.
    options.totals = session.totals;
}

}  // namespace

bool IsEntrySelected(ExtractOptions& options, const char* name, const WideChar* wideName) {
    // Names at or over PATH_LIMIT are never selected, whatever the masks.
    if (TextLength(name) >= static_cast<size_t>(PATH_LIMIT)) return false;
    if (wideName != nullptr && WideLength(wideName) >= static_cast<size_t>(PATH_LIMIT))
        return false;
    options.fileMasks.Rewind();
    const WideChar* wideMask;
    // The narrow name is matched against each mask, and the first match selects it. An empty mask
    // list selects nothing.
    while (const char* mask = options.fileMasks.Next(&wideMask)) {
        if (MatchPath(mask, name)) return true;
    }
    return false;
}

void ExtractAll(ExtractOptions& options) {
    // One session spans all the archives, so filesDone, the totals, the replace answers and a
    // prompted password all carry from one archive to the next.
    ExtractSession session;
    BeginSession(session, options);
    options.archiveNames.Rewind();
    const WideChar* wideName;
    while (const char* name = options.archiveNames.Next(&wideName)) {
        TextCopyBounded(session.archiveName, name, sizeof(session.archiveName));
        // This is cleared for each archive so that an archive without a wide name does not reuse
        // the previous one's.
        session.archiveWideName[0] = 0;
        if (wideName != nullptr) WideCopyBounded(session.archiveWideName, wideName, PATH_LIMIT);
        ProcessArchive(session, options);
    }
    EndSession(session, options);
}

void ExtractOpenArchive(ExtractOptions& options, ArchiveReader& reader) {
    ExtractSession session;
    BeginSession(session, options);
    TextCopyBounded(session.archiveName, reader.Name(), sizeof(session.archiveName));
    WideCopyBounded(session.archiveWideName, reader.WideName(), PATH_LIMIT);
    // No opening or identifying happens here: the reader must already stand past the archive
    // header.
    ExtractBlocks(session, options, reader);
    EndSession(session, options);
}

void RunExtraction(const char* modulePath, const WideChar* wideModulePath, ReplacePolicy replace) {
    // The report is reset first, so a code recorded by the comment pass cannot outlast the
    // extraction.
    g_errorReport.Reset();
    ExtractOptions options;
    options.replace = replace;
    TextCopy(options.command, "X");
    // The single mask "*" selects every entry.
    options.fileMasks.Add("*", nullptr);
    options.archiveNames.Add(modulePath, wideModulePath);
    options.restoreSecurity = true;
    ExtractAll(options);
}
