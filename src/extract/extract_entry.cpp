// extract/extract_entry.cpp - what happens to one block of the archive during extraction.
//
// A file header becomes a safe relative output name, is selected or passed over, and is written,
// decoded into nothing (to keep a solid archive's decoder state) or skipped by seeking. Sub-blocks
// after a written entry carry its NTFS data; end blocks may lead into the next volume.
#include "archive/format.h"
#include "extract/extraction.h"
#include "extract/ntfs_data.h"
#include "extract/output_file.h"
#include "extract/volume_switch.h"
#include "interaction/error_report.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/link_guard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unix_mode.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr uint8_t BLOCK_SIGNED_OLD = BLOCK_OLD_AUTHENTICITY;
// Outputs smaller than this are not given their length before they are written: the decoder hands
// them over in a few large writes, which the file system lays out in one piece anyway, and setting
// the length is one more round trip to the file system per file (under Wine one request to its
// server, a quarter of a small file's, bench/install_bench.sh, 2026-12-13).
constexpr int64_t RESERVE_MIN_BYTES = 1 << 20;

// The local values of one file entry.
struct EntryWork {
    char name[PATH_LIMIT];
    WideChar wideName[PATH_LIMIT];
    bool selected = false;
    bool extract = false;
    bool skipSolid = false;
    bool testRun = false;
    uint32_t unixMode = 0;  // the attribute word as the host wrote it, before normalizing
};

const WideChar* WideOrNull(const WideChar* wideName) {
    return wideName[0] != 0 ? wideName : nullptr;
}

// A wide name that is exactly ".." would name the folder above the destination; the narrow form
// already empties it, and so does this.
void EmptyLoneParent(WideChar* wideName) {
    if (wideName[0] == '.' && wideName[1] == '.' && wideName[2] == 0) wideName[0] = 0;
}

// The driver's next ReadBlock reads the first block of the next volume: the continuation of the
// entry cut at the end of the last one, or whatever block comes first.
bool MoveToNextVolume(ExtractSession& session, ArchiveReader& reader) {
    if (!ContinueInNextVolume(reader, session.stream.command)) return false;
    session.signatureFound = false;
    return true;
}

// Blocks other than file headers.
bool HandleOtherBlock(ExtractSession& session, ExtractOptions& options, ArchiveReader& reader) {
    switch (reader.currentType) {
    case BLOCK_SIGNED_OLD:
    case BLOCK_AUTHENTICITY:
        session.signatureFound = true;
        break;
    case BLOCK_SUB:
        if (SameText(reader.subEntry.name, SUB_AUTHENTICITY) == 0) session.signatureFound = true;
        if (session.prevExtracted) {
            ApplySubBlock(options, reader, session.outputName, WideOrNull(session.outputWideName));
        }
        break;
    case BLOCK_END:
        if ((reader.endHeader.flags & END_MORE_VOLUMES) == 0) return false;
        return MoveToNextVolume(session, reader);
    default:
        break;
    }
    reader.SkipBlock();
    return true;
}

void ReportResult(const ExtractOptions& options, const FileEntry& entry, const EntryWork& work,
                  EntryOutcome outcome) {
    if (options.onEntryResult != nullptr) {
        options.onEntryResult(options.entryResultContext,
                              EntryResult{work.name, WideOrNull(work.wideName), &entry, outcome});
    }
}

void ReportCreateFailure(const char* name, const WideChar* wideName) {
    LogFileMessage(LoadText(MSG_CANNOT_CREATE), name, WideOrNull(wideName));
}

bool ExtractFolder(ExtractSession& session, ArchiveReader& reader, const EntryWork& work) {
    if (!work.extract) return true;
    session.filesDone++;
    if (work.testRun) return true;
    FileEntry& entry = reader.fileEntry;
    char* name = session.outputName;
    WideChar* wideName = session.outputWideName;
    if (PathCrossesLink(name, WideOrNull(wideName))) {
        LogFileMessage(LoadText(MSG_CANNOT_CREATE_FOLDER), name, WideOrNull(wideName));
        g_errorReport.RecordCode(ExitCode::CreateFailed);
        return true;
    }
    bool existed = false;
    int created = CreateFolder(name, WideOrNull(wideName), entry.attributes);
    if (created != FOLDER_CREATED) {
        existed = FileExists(name, WideOrNull(wideName));
        if (existed && !IsFolderAttr(GetAttributesByName(name, WideOrNull(wideName)))) {
            bool rejected = false;
            CreateOutputFile(nullptr, name, wideName, entry.unpSize, entry.dosTime,
                             &session.replace, &rejected);
            existed = false;
        }
        CreateFolderPath(name, WideOrNull(wideName), true);
        created = CreateFolder(name, WideOrNull(wideName), entry.attributes);
    }
    if (created == FOLDER_CREATED) {
        session.prevExtracted = true;
    } else if (existed) {
        SetAttributesByName(name, WideOrNull(wideName), entry.attributes);
        session.prevExtracted = true;
    } else {
        LogFileMessage(LoadText(MSG_CANNOT_CREATE_FOLDER), name, WideOrNull(wideName));
        g_errorReport.RecordCode(ExitCode::CreateFailed);
    }
    if (session.prevExtracted) {
        SetTimesByName(name, &entry.modified, nullptr, nullptr);
        if (entry.hostOs == HOST_UNIX) {
            session.unixFolders.Add(name, WideOrNull(wideName));
            session.unixFolderModes.Push(work.unixMode);
        }
    }
    return true;
}

// Creates the output file; on failure retries once with the bad characters of the name replaced.
bool CreateFileForEntry(ExtractSession& session, ArchiveReader& reader, DiskFile& output) {
    FileEntry& entry = reader.fileEntry;
    char* name = session.outputName;
    WideChar* wideName = session.outputWideName;
    bool rejected = false;
    if (CreateOutputFile(&output, name, wideName, entry.unpSize, entry.dosTime, &session.replace,
                         &rejected)) {
        return true;
    }
    if (rejected) return false;
    ReportCreateFailure(name, wideName);
    g_errorReport.RecordCode(ExitCode::CreateFailed);
    if (IsCreatableName(name)) return false;
    ReplaceBadNameChars(name);
    wideName[0] = 0;
    if (!PathCrossesLink(name, nullptr)) CreateFolderPath(name, nullptr, true);
    if (CreateOutputFile(&output, name, wideName, entry.unpSize, entry.dosTime, &session.replace,
                         &rejected)) {
        return true;
    }
    ReportCreateFailure(name, wideName);
    return false;
}

void ExtractFileData(ExtractSession& session, const ExtractOptions& options, ArchiveReader& reader,
                     DiskFile& output, EntryWork& work) {
    FileEntry& entry = reader.fileEntry;
    PackedStream& stream = session.stream;
    if (!work.skipSolid) {
        if (!work.testRun && output.IsCharDeviceOrPipe()) ReportWriteError(session.outputName);
        session.filesDone++;
    }
    stream.packedRead = 0;
    stream.plainWritten = 0;
    stream.plainCrc = CRC32_INIT;
    stream.packedCrc = CRC32_INIT;
    bool encrypted = (entry.flags & FILE_ENCRYPTED) != 0;
    stream.SetDecryption(encrypted ? entry.unpVersion : 0, session.password,
                         (entry.flags & FILE_HAS_SALT) != 0 ? entry.salt : nullptr,
                         entry.unpVersion >= UNP_VERSION_36);
    stream.packedLeft = entry.packSize;
    stream.Attach(&reader, &output);
    stream.testMode = work.testRun;
    stream.skipCrc = work.skipSolid;

    // Reserve the final length of a large file only when the sizes are plausible for the packed
    // data at hand. packSize * 2048 > unpSize, without multiplying a size read from the header.
    if (!work.testRun && !reader.brokenHeader && entry.unpSize >= RESERVE_MIN_BYTES &&
        entry.packSize > entry.unpSize / 2048 &&
        (entry.unpSize < 100000000 || reader.Length() > entry.packSize)) {
        output.ReserveLength(entry.unpSize);
    }
    if ((entry.flags & FILE_CONT_PREV) == 0) {
        if (entry.method == METHOD_STORE) {
            stream.CopyStored(entry.unpSize);
        } else {
            session.decoder.SetUnpackedSize(entry.unpSize);
            session.decoder.Decode(entry.unpVersion, (entry.flags & FILE_SOLID) != 0);
        }
    }
    if (reader.IsOpen()) reader.SkipBlock();

    bool broken = false;
    if (!work.skipSolid && stream.plainCrc != ~entry.fileCrc) {
        LogFileMessage(LoadText(encrypted ? MSG_ENCRYPTED_CRC_FAILED : MSG_CRC_FAILED), work.name,
                       WideOrNull(work.wideName));
        broken = true;
        g_errorReport.RecordCode(ExitCode::DataDamaged);
    }
    if (!work.skipSolid) {
        const EntryOutcome outcome = !broken                    ? EntryOutcome::Ok
                                     : stream.nextVolumeMissing ? EntryOutcome::VolumeMissing
                                                                : EntryOutcome::Damaged;
        ReportResult(options, entry, work, outcome);
    }
    if (work.testRun || broken) return;  // a broken file stays open: its DiskFile deletes it
    session.totals.files++;
    session.totals.bytes += static_cast<uint64_t>(stream.plainWritten);
    output.CloseWithTimeAndAttributes(&entry.modified, entry.attributes);
    if (entry.hostOs == HOST_UNIX) {
        ApplyUnixMode(session.outputName, WideOrNull(session.outputWideName), work.unixMode);
    }
    session.prevExtracted = true;
}

}  // namespace

bool ExtractEntry(ExtractSession& session, ExtractOptions& options, ArchiveReader& reader,
                  int headerSize) {
    // No block: the archive is done, or its last entry goes on in the next volume.
    // The cut entry is over either way: cleared, so that a volume without blocks ends the archive.
    if (headerSize <= 0) {
        if (!session.stream.continuesInNextVolume) return false;
        session.stream.continuesInNextVolume = false;
        return MoveToNextVolume(session, reader);
    }
    // Blocks other than file headers.
    if (reader.currentType != BLOCK_FILE) return HandleOtherBlock(session, options, reader);

    // A safe relative name, and whether the options select the entry.
    FileEntry& entry = reader.fileEntry;
    EntryWork work;
    session.prevExtracted = false;
    if (session.signatureFound) return false;
    OemToAnsi(entry.name, work.name, PATH_LIMIT);
    work.wideName[0] = 0;
    work.selected = IsEntrySelected(options, work.name, WideOrNull(entry.wideName));
    if ((entry.flags & FILE_UNICODE_NAME) != 0) {
        StripUnsafePrefix(entry.wideName, work.wideName);
        EmptyLoneParent(work.wideName);
        char converted[PATH_LIMIT];
        if (WideToAnsi(work.wideName, converted, PATH_LIMIT) && IsCreatableName(converted)) {
            TextCopy(work.name, converted);
        }
    }
    StripUnsafePrefix(work.name, work.name);
    if (reader.IsVolumeLabel()) return true;
    if ((entry.flags & FILE_OLD_VERSION) != 0) work.selected = false;
    work.unixMode = entry.attributes;
    reader.NormalizeAttributes();
    session.stream.continuesInNextVolume = (entry.flags & FILE_CONT_NEXT) != 0;
    session.stream.nextVolumeMissing = false;
    reader.Seek(reader.nextBlock - entry.packSize, SeekOrigin::BEGIN);
    if (!work.selected) {
        work.skipSolid = reader.isSolid;
        if (!reader.isSolid) {
            reader.SkipBlock();
            return true;
        }
    }

    // The log line (a test shows each entry with its result instead), and the password an
    // encrypted entry needs.
    work.testRun = options.TestOnly();
    if (!work.testRun && !AnnounceFile(work.name, WideOrNull(work.wideName), work.skipSolid))
        return false;
    if ((entry.flags & FILE_ENCRYPTED) != 0 && session.password[0] == 0 &&
        !AskPassword(session.password, work.name, work.wideName)) {
        ShowError(nullptr);
        ShowFileError(LoadText(MSG_WRONG_PASSWORD), work.name, WideOrNull(work.wideName));
        // An empty password leaves the rest of the archive unextracted: the run must not end
        // as if all went well. A cancelled prompt has asked to stop and ends with 255.
        if (g_run.stopState == STOP_NONE) g_errorReport.RecordCode(ExitCode::NonFatal);
        ReportResult(options, entry, work, EntryOutcome::NoPassword);
        return false;
    }

    // An entry packed by a method this decoder lacks is logged and not written.
    TextCopy(session.outputName, work.name);
    WideCopy(session.outputWideName, work.wideName);
    work.extract = !work.skipSolid && (entry.flags & FILE_CONT_PREV) == 0;
    if (entry.unpVersion != UNP_VERSION_29 && entry.unpVersion != UNP_VERSION_36 &&
        entry.method != METHOD_STORE) {
        LogFileMessage(LoadText(MSG_UNKNOWN_METHOD), work.name, WideOrNull(work.wideName));
        work.extract = false;
        g_errorReport.RecordCode(ExitCode::NonFatal);
        if (!work.skipSolid) ReportResult(options, entry, work, EntryOutcome::UnknownMethod);
    }

    // A folder is created and a file created and decoded (a test only decodes), or a file is
    // decoded into nothing when a solid stream must go on through an entry that is not written.
    if (reader.IsDirectoryEntry()) return ExtractFolder(session, reader, work);
    {
        DiskFile output;
        if (work.extract && !work.testRun && !CreateFileForEntry(session, reader, output)) {
            work.extract = false;
        }
        if (!work.extract && reader.isSolid) {
            work.skipSolid = work.testRun = work.extract = true;  // decoded into nothing
        }
        if (work.extract) ExtractFileData(session, options, reader, output, work);
    }

    // A missing next volume or a closed archive ends the run; otherwise the entry's data is passed.
    if (session.stream.nextVolumeMissing || !reader.IsOpen()) return false;
    if (!work.extract) reader.SkipBlock();
    return true;
}
