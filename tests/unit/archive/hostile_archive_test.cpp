// unit/archive/hostile_archive_test.cpp - truncated and bit-flipped archives never crash the
// reader.
//
// Every variant of a small archive that uses each kind of header (comment, file with a compact
// Unicode name, extended times, folder, sub-block with salt, packed file, unknown block, end) is
// read the way the extraction reads it: identify, comment, every block, every data area. Under
// the sanitizers any read outside a buffer fails the test; the reader itself must only report.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "extract/comment_reader.h"
#include "extract/packed_stream.h"
#include "pack/lz_encoder.h"
#include "unit/archive/archive_bytes.h"
#include "unpack/lz_decoder.h"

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

    // A packed entry, so that flipped bits also reach the decoder through the stream.
    std::string text;
    for (int line = 0; line < 40; line++)
        text += "line " + std::to_string(line % 7) + " of the sample\n";
    std::vector<uint8_t> packedData;
    LzEncoder encoder;
    encoder.Init(3);
    encoder.EncodeEntry(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false,
                        packedData);
    FileFields packed;
    packed.method = 0x33;
    packed.packLow = static_cast<uint32_t>(packedData.size());
    packed.unpLow = static_cast<uint32_t>(text.size());
    packed.fileCrc = Crc(text);
    packed.name = NameBytes("packed.txt");
    Bytes packedBlock = FileBlock(packed);
    Append(packedBlock, packedData);

    Bytes unknownBody;
    PutU32(unknownBody, 3);
    Bytes unknown = Block(0x7C, 0x8000, unknownBody);
    PutText(unknown, "xyz");

    return Archive({ArchiveHead(), StoredSub("CMT", "Path=App\r\nSilent=1\r\n"), file,
                    FileBlock(folder), aclBlock, packedBlock, unknown,
                    StoredFile("last.txt", "the end"), EndBlock(0x0002)});
}

// One stream and decoder for every variant: a decoder's window is 4 MiB, made once.
struct Unpacker {
    PackedStream stream;
    LzDecoder decoder;
    Unpacker() {
        decoder.Create(stream.Io());
        decoder.SetWindow(nullptr);
    }
};

// Reads everything in `bytes` as the extraction would; the number of files whose CRC matched.
int ReadEverything(ArchiveFiles& files, const Bytes& bytes) {
    static Unpacker unpacker;
    PackedStream& stream = unpacker.stream;
    ResetRun();
    const std::string path = files.Write(bytes);
    ArchiveOptions options;
    options.password[0] = 'p';  // an encrypted variant must not stop at a prompt
    ArchiveReader reader(&options);
    if (!reader.Open(path.c_str(), nullptr) || !reader.Identify(true) || !reader.IsOpen()) return 0;
    int intact = 0;
    GrowableArray<uint8_t> comment;
    GetComment(reader, comment);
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
            if (reader.fileEntry.method == 0x30) {
                stream.CopyStored(reader.fileEntry.unpSize);
            } else {
                unpacker.decoder.SetUnpackedSize(reader.fileEntry.unpSize);
                unpacker.decoder.Decode(reader.fileEntry.unpVersion,
                                        (reader.fileEntry.flags & 0x0010) != 0);
            }
            if (~stream.plainCrc == reader.fileEntry.fileCrc) intact++;
        } else if (reader.currentType == 0x7A) {
            GrowableArray<uint8_t> data;
            ReadSubData(reader, &data, nullptr);
        }
        reader.SkipBlock();
    }
    return intact;
}

}  // namespace

TEST(HostileArchive, TheSampleItselfIsSound) {
    ArchiveFiles files;
    EXPECT_EQ(ReadEverything(files, SampleArchive()), 4);  // three files and the folder
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(RecordedCode(), 0);
}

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
