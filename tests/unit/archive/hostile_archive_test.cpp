// unit/archive/hostile_archive_test.cpp - truncated and bit-flipped archives never crash the
// reader.
//
// Every variant of a small archive that uses each kind of header (comment, file with a compact
// Unicode name, extended times, folder, sub-block with salt, unknown block, end) is read the way
// the extraction reads it: identify, comment, every block, every data area. Under the sanitizers
// any read outside a buffer fails the test; the reader itself must only report.
#include <gtest/gtest.h>

#include <random>

#include "extract/comment_reader.h"
#include "extract/packed_stream.h"
#include "unit/archive/archive_bytes.h"

namespace {

Bytes SampleArchive() {
    FileFields unicode;
    unicode.flags = 0x0200 | 0x1000;
    unicode.name = NameBytes("ATIFLASH.CFG");
    Append(unicode.name, Bytes{0x00, 0x04, 0xC4, 0x03, 0x16});  // copy 5, then one high unit
    unicode.packLow = unicode.unpLow = 6;
    unicode.fileCrc = Crc("sample");
    PutU16(unicode.tail, 0xB000);
    PutText(unicode.tail, "\x10\x20\x30");
    Bytes file = FileBlock(unicode);
    PutText(file, "sample");

    FileFields folder;
    folder.flags = 0x00E0;
    folder.attributes = 0x10;
    folder.name = NameBytes("dir");

    FileFields acl;
    acl.type = 0x7A;
    acl.flags = 0x0400;
    acl.name = NameBytes("ACL");
    acl.tail = NameBytes("sub");
    Append(acl.tail, Bytes(8, 0x5A));
    acl.packLow = acl.unpLow = 4;
    acl.fileCrc = Crc("sd\0\1", 4);
    Bytes aclBlock = FileBlock(acl);
    Append(aclBlock, Bytes{'s', 'd', 0, 1});

    Bytes unknownBody;
    PutU32(unknownBody, 3);
    Bytes unknown = Block(0x7C, 0x8000, unknownBody);
    PutText(unknown, "xyz");

    return Archive({ArchiveHead(), StoredSub("CMT", "Path=App\r\nSilent=1\r\n"), file,
                    FileBlock(folder), aclBlock, unknown, StoredFile("last.txt", "the end"),
                    EndBlock(0x0002)});
}

// Reads everything in `bytes` as the extraction would.
void ReadEverything(ArchiveFiles& files, const Bytes& bytes) {
    ResetRun();
    const std::string path = files.Write(bytes);
    ArchiveOptions options;
    options.password[0] = 'p';  // an encrypted variant must not stop at a prompt
    ArchiveReader reader(&options);
    if (!reader.Open(path.c_str(), nullptr) || !reader.Identify(true) || !reader.IsOpen()) return;
    GrowableArray<uint8_t> comment;
    GetComment(reader, comment);
    PackedStream stream;
    stream.archiveSize = reader.Length();
    for (int blocks = 0; blocks < 64 && reader.ReadBlock() > 0; blocks++) {
        if (reader.currentType == 0x7B) break;
        if (reader.currentType == 0x74) {
            reader.NormalizeAttributes();
            reader.IsDirectoryEntry();
            reader.Seek(reader.nextBlock - reader.fileEntry.packSize, SeekOrigin::BEGIN);
            stream.Reset();
            stream.testMode = true;
            stream.packedLeft = reader.fileEntry.packSize;
            stream.Attach(&reader, nullptr);
            if (reader.fileEntry.method == 0x30) stream.CopyStored(reader.fileEntry.unpSize);
        } else if (reader.currentType == 0x7A) {
            GrowableArray<uint8_t> data;
            ReadSubData(reader, &data, nullptr);
        }
        reader.SkipBlock();
    }
}

}  // namespace

TEST(HostileArchive, EveryTruncation) {
    const Bytes sample = SampleArchive();
    ArchiveFiles files;
    for (size_t size = 0; size <= sample.size(); size++) {
        ReadEverything(files, Bytes(sample.begin(), sample.begin() + size));
    }
}

TEST(HostileArchive, SingleAndRandomByteFlips) {
    const Bytes sample = SampleArchive();
    ArchiveFiles files;
    for (size_t at = 0; at < sample.size(); at++) {
        for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            Bytes variant = sample;
            variant[at] ^= mask;
            ReadEverything(files, variant);
        }
    }
    std::mt19937 random(20240517);
    for (int round = 0; round < 1500; round++) {
        Bytes variant = sample;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < flips; k++)
            variant[random() % variant.size()] = static_cast<uint8_t>(random());
        ReadEverything(files, variant);
    }
}
