// extract/comment_reader.cpp - the archive comment (the installer script) and sub-block data.
#include "extract/comment_reader.h"

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/packed_stream.h"
#include "interaction/error_report.h"
#include "platform/text.h"
#include "unpack/lz_decoder.h"

bool ReadSubData(ArchiveReader& reader, GrowableArray<uint8_t>* memory, DiskFile* outputFile) {
    FileEntry& sub = reader.subEntry;
    // The sub-block's stored header CRC must equal the CRC of the header just read; a mismatch is
    // recorded as damaged data.
    if (reader.lastHeaderCrc != sub.headCrc) {
        g_errorReport.RecordCode(ExitCode::DataDamaged);
        return false;
    }
    // Methods outside store to best and unpack versions above 3.6 are refused without recording an
    // error.
    if (sub.method < METHOD_STORE || sub.method > METHOD_BEST || sub.unpVersion > UNP_VERSION_36)
        return false;
    const uint32_t packSize = static_cast<uint32_t>(sub.packSize);
    const uint32_t unpSize = static_cast<uint32_t>(sub.unpSize);
    // A sub-block with no packed bytes that does not continue in the next volume is an empty
    // success; memory is left as it was.
    if (packSize == 0 && (sub.flags & FILE_CONT_NEXT) == 0) return true;
    // Without an output file the data is decoded into memory, which SUB_DATA_MEMORY_LIMIT bounds.
    if (outputFile == nullptr && unpSize > SUB_DATA_MEMORY_LIMIT) return false;
    if ((sub.flags & FILE_ENCRYPTED) != 0 && reader.options->password[0] == 0) return false;

    PackedStream stream;
    if (outputFile == nullptr && memory != nullptr) {
        memory->Resize(unpSize);
        stream.SetMemoryTarget(memory->Data(), unpSize);
    }
    if ((sub.flags & FILE_ENCRYPTED) != 0) {
        stream.SetDecryption(sub.unpVersion, reader.options->password,
                             (sub.flags & FILE_HAS_SALT) != 0 ? sub.salt : nullptr,
                             sub.unpVersion >= UNP_VERSION_36);
    }
    stream.packedLeft = packSize;
    stream.showProgress = false;
    stream.Attach(&reader, outputFile);
    stream.continuesInNextVolume = (sub.flags & FILE_CONT_NEXT) != 0;
    stream.entry = &sub;

    if (sub.method == METHOD_STORE) {
        stream.CopyStored(unpSize);
    } else {
        // Only packed data needs a decoder and its 4 MiB window.
        LzDecoder decoder;
        decoder.Create(stream.Io());
        decoder.SetWindow(nullptr);
        decoder.SetUnpackedSize(unpSize);
        decoder.Decode(sub.unpVersion, false);
    }
    // plainCrc is complemented before the comparison, as a CRC-32 is finished; damaged data also
    // empties memory.
    if (~stream.plainCrc != sub.fileCrc) {
        g_errorReport.RecordCode(ExitCode::DataDamaged);
        if (memory != nullptr) memory->Clear();
        return false;
    }
    return true;
}

int ReadCommentData(ArchiveReader& reader, GrowableArray<uint8_t>& text) {
    const bool utf16 = (reader.subEntry.attributes & COMMENT_IS_UTF16) != 0;
    if (!ReadSubData(reader, &text, nullptr)) return 0;
    if (!utf16) return static_cast<int>(text.Size());

    // An odd trailing byte is dropped: 11 bytes give 5 UTF-16 units.
    const size_t units = text.Size() / 2;
    GrowableArray<WideChar> wide;
    wide.Resize(units + 1);
    BytesLEToWide(text.Data(), wide.Data(), static_cast<int>(units));
    wide[units] = 0;
    // Up to four ANSI bytes per unit plus a terminator: 5 units reserve 21 bytes, and the array is
    // then cut to the length up to the first NUL.
    const size_t ansiBytes = units * 4 + 1;
    text.Resize(ansiBytes);
    WideToAnsi(wide.Data(), reinterpret_cast<char*>(text.Data()), static_cast<int>(ansiBytes));
    // The forced terminator keeps TextLength inside the array even when the conversion filled it.
    text[ansiBytes - 1] = 0;
    const size_t length = TextLength(reinterpret_cast<const char*>(text.Data()));
    text.Resize(length);
    return static_cast<int>(length);
}

bool GetComment(ArchiveReader& reader, GrowableArray<uint8_t>& text) {
    // A failed encrypted header closes the archive during identification.
    if (!reader.hasComment || !reader.IsOpen()) return false;
    PositionBookmark bookmark(reader);
    // A comment kept inside an old-layout archive header is not read.
    if ((reader.mainHeader.flags & ARC_OLD_COMMENT) != 0) return false;
    // The search starts at sfxOffset plus the signature plus the main header's size, the first
    // block after the main header.
    if (!reader.Seek(
            static_cast<int64_t>(reader.sfxOffset) + SIGNATURE_SIZE + reader.mainHeader.headSize,
            SeekOrigin::BEGIN))
        return false;
    // An empty comment gives length 0 and so counts as no comment.
    return reader.FindSubBlock(SUB_COMMENT) != 0 && ReadCommentData(reader, text) != 0;
}

LoadedComment LoadComment(const char* modulePath) {
    // The error report is cleared so that only errors from this load remain recorded.
    g_errorReport.Reset();
    LoadedComment result;
    ArchiveReader reader;
    reader.OpenAndIdentify(modulePath, nullptr);
    GrowableArray<uint8_t> text;
    if (GetComment(reader, text)) {
        result.length = static_cast<int>(text.Size());
        // One byte more than the comment for the terminator; length is set even when this
        // allocation fails and text stays null.
        result.text = static_cast<char*>(MemAlloc(text.Size() + 1));
        if (result.text != nullptr) {
            CopyBytes(result.text, text.Data(), text.Size());
            result.text[text.Size()] = 0;
        }
    }
    return result;
}
