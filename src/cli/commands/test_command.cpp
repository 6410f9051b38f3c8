// cli/commands/test_command.cpp - `kvo t`: unpacks every entry without writing it and checks its
// CRC.
#include <cstdio>
#include <string>

#include "archive/archive_reader.h"
#include "cli/commands/commands.h"
#include "cli/commands/console_archive.h"
#include "extract/error_report.h"
#include "extract/packed_stream.h"
#include "ui/string_table.h"
#include "ui/user_interface.h"
#include "unpack/lz_decoder.h"

namespace {

bool CanUnpack(const FileEntry& entry) {
    return entry.method == METHOD_STORE ||
           (entry.method <= METHOD_BEST &&
            (entry.unpVersion == UNP_VERSION_29 || entry.unpVersion == UNP_VERSION_36));
}

// Unpacks the file entry just read in test mode; true when its CRC matched.
bool TestEntry(ArchiveReader& reader, PackedStream& stream, LzDecoder& decoder) {
    const FileEntry& entry = reader.fileEntry;
    stream.packedRead = 0;
    stream.plainWritten = 0;
    stream.plainCrc = CRC32_INIT;
    stream.packedCrc = CRC32_INIT;
    stream.SetDecryption(0, nullptr, nullptr, false);
    stream.packedLeft = entry.packSize;
    stream.Attach(&reader, nullptr);
    stream.testMode = true;
    stream.skipCrc = false;
    stream.continuesInNextVolume = (entry.flags & FILE_CONT_NEXT) != 0;
    stream.nextVolumeMissing = false;
    reader.Seek(reader.nextBlock - entry.packSize, SeekOrigin::BEGIN);
    if (entry.method == METHOD_STORE) {
        stream.CopyStored(entry.unpSize);
    } else {
        decoder.SetUnpackedSize(entry.unpSize);
        decoder.Decode(entry.unpVersion, (entry.flags & FILE_SOLID) != 0);
    }
    return ~stream.plainCrc == entry.fileCrc;
}

}  // namespace

int RunTest(const CliRequest& request) {
    ArchiveReader reader;
    if (const int failed = OpenArchiveForReading(reader, request.archive)) return failed;
    PackedStream stream;
    stream.archiveSize = reader.Length();
    LzDecoder decoder;
    decoder.Create(stream.Io());
    decoder.SetWindow(nullptr);

    int tested = 0;
    while (reader.ReadBlock() > 0 && reader.currentType != BLOCK_END) {
        if (reader.currentType == BLOCK_FILE && !reader.IsDirectoryEntry() &&
            (reader.fileEntry.flags & FILE_CONT_PREV) == 0) {
            const FileEntry& entry = reader.fileEntry;
            const std::string name = DisplayName(entry);
            if ((entry.flags & FILE_ENCRYPTED) != 0) {
                LogMessage("%s is encrypted; it was not tested", name.c_str());
                g_errorReport.RecordCode(ExitCode::NonFatal);
            } else if (!CanUnpack(entry)) {
                LogMessage(LoadText(MSG_UNKNOWN_METHOD), name.c_str());
                g_errorReport.RecordCode(ExitCode::NonFatal);
            } else if (TestEntry(reader, stream, decoder)) {
                ShowMessage("Testing %s  OK", name.c_str());
                tested++;
            } else {
                LogMessage(LoadText(MSG_CRC_FAILED), name.c_str());
                g_errorReport.RecordCode(ExitCode::DataDamaged);
            }
            if (!reader.IsOpen() || stream.nextVolumeMissing) break;
        }
        reader.SkipBlock();
    }
    if (g_errorReport.exitCode == ExitCode::Done) ShowMessage("All OK (%d files)", tested);
    return static_cast<int>(g_errorReport.exitCode);
}
