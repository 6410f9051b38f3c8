// cli/commands/test_command.cpp - `kvo t`: unpacks every entry without writing it and checks its
// CRC; with --json the results come as one document (cli/commands/listing_json.h).
#include <cstdio>
#include <string>

#include "archive/archive_reader.h"
#include "cli/commands/commands.h"
#include "cli/commands/console_archive.h"
#include "cli/commands/listing_json.h"
#include "extract/error_report.h"
#include "extract/installer_state.h"
#include "extract/packed_stream.h"
#include "extract/volume_switch.h"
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
bool TestEntry(ArchiveReader& reader, PackedStream& stream, LzDecoder& decoder,
               const char* password) {
    const FileEntry& entry = reader.fileEntry;
    stream.packedRead = 0;
    stream.plainWritten = 0;
    stream.plainCrc = CRC32_INIT;
    stream.packedCrc = CRC32_INIT;
    const bool encrypted = (entry.flags & FILE_ENCRYPTED) != 0;
    stream.SetDecryption(encrypted ? entry.unpVersion : 0, password,
                         (entry.flags & FILE_HAS_SALT) != 0 ? entry.salt : nullptr,
                         entry.unpVersion >= UNP_VERSION_36);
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
    ArchiveOptions options;
    if (const int failed = TakeReadPassword(request, options)) return failed;
    ArchiveReader reader(&options);
    if (const int failed = OpenArchiveForReading(reader, request.archive)) return failed;
    PackedStream stream;
    stream.archiveSize = reader.Length();
    LzDecoder decoder;
    decoder.Create(stream.Io());
    decoder.SetWindow(nullptr);

    int tested = 0;
    // --json: the archive, then each file's name, size and result.
    std::string entries;
    const auto record = [&](const FileEntry& entry, const char* result) {
        if (!request.json) return;
        entries += entries.empty() ? "\n  " : ",\n  ";
        entries += "{\"name\": " + JsonString(Utf8EntryName(entry)) +
                   ", \"size\": " + std::to_string(entry.unpSize) + ", \"result\": \"" +
                   result + "\"}";
    };
    const std::string archiveJson = request.json ? ArchiveJson(reader, request.archive) : "";
    for (;;) {
        // The set goes on after an end block that says so, and after a volume that ends inside
        // an entry's data.
        if (reader.ReadBlock() <= 0) {
            if (!stream.continuesInNextVolume) break;
            stream.continuesInNextVolume = false;
            if (!ContinueInNextVolume(reader, 'T')) break;
            continue;
        }
        if (reader.currentType == BLOCK_END) {
            if ((reader.endHeader.flags & END_MORE_VOLUMES) == 0 ||
                !ContinueInNextVolume(reader, 'T'))
                break;
            continue;
        }
        if (reader.currentType == BLOCK_FILE && !reader.IsDirectoryEntry() &&
            (reader.fileEntry.flags & FILE_CONT_PREV) == 0) {
            const FileEntry& entry = reader.fileEntry;
            const std::string name = DisplayName(entry);
            const bool encrypted = (entry.flags & FILE_ENCRYPTED) != 0;
            // The password of encrypted headers also opens the entries; otherwise it is asked
            // once, at the first encrypted entry, as the extraction does.
            if (encrypted && options.password[0] == 0 &&
                !AskPassword(options.password, name.c_str())) {
                ShowError(LoadText(MSG_WRONG_PASSWORD), name.c_str());
                record(entry, "no password");
                break;
            }
            if (!CanUnpack(entry)) {
                LogMessage(LoadText(MSG_UNKNOWN_METHOD), name.c_str());
                g_errorReport.RecordCode(ExitCode::NonFatal);
                record(entry, "unknown method");
            } else if (TestEntry(reader, stream, decoder, options.password)) {
                ShowMessage("Testing %s  OK", name.c_str());
                record(entry, "ok");
                tested++;
            } else {
                record(entry, stream.nextVolumeMissing ? "volume missing" : "damaged");
                LogMessage(LoadText(encrypted ? MSG_ENCRYPTED_CRC_FAILED : MSG_CRC_FAILED),
                           name.c_str());
                g_errorReport.RecordCode(ExitCode::DataDamaged);
            }
            if (!reader.IsOpen() || stream.nextVolumeMissing) break;
        }
        reader.SkipBlock();
    }
    WipePassword();
    if (g_installer.stopState != STOP_NONE && g_errorReport.exitCode == ExitCode::Done)
        g_errorReport.RecordCode(ExitCode::Cancelled);
    const int exitCode = static_cast<int>(g_errorReport.exitCode);
    if (request.json) {
        printf("{\"archive\": %s,\n \"entries\": [%s],\n \"ok\": %s, \"exitCode\": %d}\n",
               archiveJson.c_str(), entries.c_str(), exitCode == 0 ? "true" : "false", exitCode);
    } else if (exitCode == 0) {
        ShowMessage("All OK (%d files)", tested);
    }
    return exitCode;
}
