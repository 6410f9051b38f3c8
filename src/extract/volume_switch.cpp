// extract/volume_switch.cpp - the move from one volume of a set to the next.
#include "extract/volume_switch.h"

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/packed_stream.h"
#include "interaction/error_report.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Opens the next volume into the reader: the candidate in the set's numbering, once the old
// numbering of the current name (a set renamed from one numbering to the other), then whatever
// the user names in the prompt. False when the user cancels.
bool OpenVolumeFile(ArchiveReader& reader, const char* currentName) {
    char candidate[PATH_LIMIT];
    TextCopyBounded(candidate, currentName, PATH_LIMIT);
    AdvanceVolumeName(candidate, (reader.mainHeader.flags & ARC_NEW_NAMES) == 0);
    bool triedOldNumbering = false;
    while (!reader.Open(candidate, nullptr)) {
        if (!triedOldNumbering) {
            triedOldNumbering = true;
            char oldName[PATH_LIMIT];
            TextCopyBounded(oldName, currentName, PATH_LIMIT);
            if (AdvanceVolumeName(oldName, true) && reader.Open(oldName, nullptr)) return true;
        }
        if (AskNextVolume(candidate) == 0) return false;
    }
    return true;
}

}  // namespace

bool OpenNextVolume(ArchiveReader& reader, PackedStream* stream, char /*command*/) {
    const uint8_t splitType = reader.currentType;
    FileEntry& header = splitType == BLOCK_SUB ? reader.subEntry : reader.fileEntry;
    const bool split =
        (splitType == BLOCK_FILE || splitType == BLOCK_SUB) && (header.flags & FILE_CONT_NEXT) != 0;

    if (stream != nullptr && split && header.unpVersion >= UNP_VERSION_MODERN &&
        header.fileCrc != 0xFFFFFFFF && ~stream->packedCrc != header.fileCrc) {
        LogMessage(LoadText(MSG_PACKED_CRC_FAILED), OemToAnsiStatic(header.name));
    }

    const int64_t position = reader.Tell();
    char previousName[PATH_LIMIT];
    WideChar previousWideName[PATH_LIMIT];
    TextCopyBounded(previousName, reader.Name(), PATH_LIMIT);
    WideCopyBounded(previousWideName, reader.WideName(), PATH_LIMIT);
    reader.Close();

    if (!OpenVolumeFile(reader, previousName)) {
        LogMessage("%s", LoadText(MSG_VOLUME_ABSENT));
        if (reader.Open(previousName, previousWideName[0] != 0 ? previousWideName : nullptr)) {
            reader.Seek(position, SeekOrigin::BEGIN);
        }
        return false;
    }

    reader.IdentifyOrExit(true);
    ShowMessage(LoadText(MSG_EXTRACTING_FROM), NamePart(reader.Name()));

    const int size = split ? reader.FindBlock(splitType) : reader.ReadBlock();
    if (size > 0 && reader.currentType == BLOCK_FILE) {
        reader.NormalizeAttributes();
        reader.Seek(reader.nextBlock - reader.fileEntry.packSize, SeekOrigin::BEGIN);
    }
    if (stream == nullptr) return true;

    // Without its continuation the entry ends here, and its CRC check reports it; the sizes of
    // the part before must not be read again from the new volume.
    FileEntry& next = splitType == BLOCK_SUB ? reader.subEntry : reader.fileEntry;
    const bool continued = size > 0 && reader.currentType == splitType;
    stream->continuesInNextVolume = continued && (next.flags & FILE_CONT_NEXT) != 0;
    stream->packedLeft = continued ? next.packSize : 0;
    stream->archiveSize = reader.Length();
    stream->packedRead = 0;
    stream->packedCrc = CRC32_INIT;
    return true;
}

bool ContinueInNextVolume(ArchiveReader& reader, char command) {
    if (!OpenNextVolume(reader, nullptr, command)) {
        g_errorReport.RecordCode(ExitCode::NonFatal);
        return false;
    }
    reader.Seek(reader.blockStart, SeekOrigin::BEGIN);
    return true;
}
