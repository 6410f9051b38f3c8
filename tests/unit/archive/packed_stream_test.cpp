// unit/archive/packed_stream_test.cpp - the packed stream between an archive and its output.
#include <gtest/gtest.h>

#include <string>

#include "extract/packed_stream.h"
#include "platform/disk_file.h"
#include "unit/archive/archive_bytes.h"

namespace {

// An archive whose only entry has `data` as its packed bytes, opened and positioned at that data.
struct EntryAtData {
    // Declaration order matters: files holds the archive, reader opens it, and stream is attached
    // to that reader in the constructor.
    ArchiveFiles files;
    ArchiveReader reader;
    PackedStream stream;

    // `cut` drops bytes from the end of the file, leaving less packed data on disk than packLow
    // declares. fileCrc covers only the first unpSize bytes.
    EntryAtData(const std::string& data, uint32_t unpSize, uint16_t flags = 0, size_t cut = 0) {
        FileFields f;
        f.flags = flags;
        f.packLow = static_cast<uint32_t>(data.size());
        f.unpLow = unpSize;
        f.fileCrc = Crc(data.substr(0, unpSize));
        f.name = NameBytes("entry");
        Bytes bytes = Archive({ArchiveHead(), FileBlock(f)});
        PutText(bytes, data);
        bytes.resize(bytes.size() - cut);
        const std::string path = files.Write(bytes);
        EXPECT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
        EXPECT_GT(reader.ReadBlock(), 0);
        // Packed data ends at nextBlock, so it starts packSize bytes before it.
        reader.Seek(reader.nextBlock - reader.fileEntry.packSize, SeekOrigin::BEGIN);
        stream.packedLeft = reader.fileEntry.packSize;
        // Flag 0x0002 tells the stream the entry continues in a next volume.
        stream.continuesInNextVolume = (flags & 0x0002) != 0;
        stream.Attach(&reader, nullptr);
    }
};

std::string Pattern(size_t size) {
    std::string text;
    // (k * 7) % 26 walks all 26 letters before repeating, since 7 and 26 share no factor: k = 0,
    // 1, 2 give 'a', 'h', 'o'.
    for (size_t k = 0; k < size; k++) text += static_cast<char>('a' + k * 7 % 26);
    return text;
}

}  // namespace

// CopyStored reads all 150000 packed bytes even when unpSize is smaller, but writes and checksums
// only unpSize bytes. With unpSize 1000, memRemaining ends at 149000; with 0, nothing is written.
TEST(PackedStream, StoredCopyDrainsThePackedBytesButWritesOnlyTheUnpackedSize) {
    const std::string data = Pattern(150000);  // more than two copy buffers
    struct Case {
        uint32_t unpSize;
        size_t expected;
    } cases[] = {{150000, 150000}, {1000, 1000}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unpSize);
        EntryAtData entry(data, c.unpSize);
        uint8_t memory[150000];
        entry.stream.SetMemoryTarget(memory, sizeof memory);
        entry.stream.CopyStored(c.unpSize);
        EXPECT_EQ(entry.stream.packedRead, 150000);
        EXPECT_EQ(entry.stream.packedLeft, 0);
        EXPECT_EQ(entry.stream.plainWritten, static_cast<int64_t>(c.expected));
        EXPECT_EQ(~entry.stream.plainCrc, entry.reader.fileEntry.fileCrc);
        EXPECT_EQ(std::string(memory, memory + c.expected), data.substr(0, c.expected));
        EXPECT_EQ(entry.stream.memRemaining, sizeof memory - c.expected);
    }
}

// In test mode the stream still counts plainWritten and builds plainCrc, but the output file stays
// empty.
TEST(PackedStream, TestModeCountsAndChecksButWritesNothing) {
    EntryAtData entry(Pattern(5000), 5000);
    const std::string outName = entry.files.Folder().Name("out.bin");
    DiskFile output;
    ASSERT_TRUE(output.Create(outName.c_str(), nullptr));
    entry.stream.Attach(nullptr, &output);
    entry.stream.testMode = true;
    entry.stream.CopyStored(5000);
    EXPECT_EQ(entry.stream.plainWritten, 5000);
    EXPECT_EQ(~entry.stream.plainCrc, entry.reader.fileEntry.fileCrc);
    EXPECT_EQ(output.Length(), 0);
    output.Close();
}

// A write larger than the memory room is dropped whole, leaving memory and memRemaining untouched.
// It is still counted in plainWritten and plainCrc.
TEST(PackedStream, MemoryTargetDropsAWriteThatDoesNotFit) {
    PackedStream stream;
    uint8_t memory[100] = {};
    stream.SetMemoryTarget(memory, sizeof memory);
    const std::string bytes(120, 'z');
    stream.WritePlain(reinterpret_cast<const uint8_t*>(bytes.data()), 120);
    EXPECT_EQ(stream.memRemaining, 100u);
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(stream.plainWritten, 120);
    EXPECT_EQ(~stream.plainCrc, Crc(bytes));
    // With skipCrc, the 50-byte write lands in memory (100 - 50 = 50 left), but plainCrc keeps the
    // earlier value.
    stream.skipCrc = true;
    stream.WritePlain(reinterpret_cast<const uint8_t*>(bytes.data()), 50);
    EXPECT_EQ(stream.memRemaining, 50u);
    EXPECT_EQ(~stream.plainCrc, Crc(bytes));
}

TEST(PackedStream, ReadsStopAtTheEntryAndAtTheFileEnd) {
    {
        EntryAtData entry("", 0);
        uint8_t buffer[32];
        // An entry with no packed bytes reads as 0 at once.
        EXPECT_EQ(entry.stream.ReadPacked(buffer, 16), 0);
    }
    // A cut archive: the short read is returned, not retried, and the next call reads again.
    EntryAtData entry(Pattern(100), 100, 0, 40);
    uint8_t buffer[112];
    // Of 100 declared bytes only 60 are in the file. The first read returns those 60 and leaves
    // packedLeft at 40; the next read returns 0.
    EXPECT_EQ(entry.stream.ReadPacked(buffer, 100), 60);
    EXPECT_EQ(entry.stream.packedLeft, 40);
    EXPECT_EQ(entry.stream.ReadPacked(buffer, 100), 0);
    // The entry is not split, so a short file is not reported as a missing volume.
    EXPECT_FALSE(entry.stream.nextVolumeMissing);
}

TEST(PackedStream, SplitEntryWithoutANextVolumeEndsAsMissing) {
    const std::string part = Pattern(64);
    EntryAtData entry(part, 1000, 0x0002);
    uint8_t buffer[128];
    // A split entry whose next volume cannot be opened returns -1 once its part is used up, and
    // sets nextVolumeMissing.
    EXPECT_EQ(entry.stream.ReadPacked(buffer, 128), -1);
    EXPECT_TRUE(entry.stream.nextVolumeMissing);
    // The part's bytes were taken into the packed CRC on the way.
    EXPECT_EQ(~entry.stream.packedCrc, Crc(part));
}

TEST(PackedStream, ClosedInputReadsAsFailure) {
    EntryAtData entry(Pattern(10), 10);
    entry.reader.Close();
    uint8_t buffer[16];
    // Reading through a reader that has been closed returns -1, not 0.
    EXPECT_EQ(entry.stream.ReadPacked(buffer, 10), -1);
}

TEST(PackedStream, ProgressFollowsTheArchivePosition) {
    EntryAtData entry(Pattern(3000), 3000);
    entry.stream.archiveSize = entry.reader.Length();
    entry.stream.CopyStored(3000);
    ASSERT_FALSE(TheUi().progress.empty());
    // Progress is reported against the whole archive length. The first report's done value is the
    // entry's blockStart plus the 3000 bytes copied.
    EXPECT_EQ(TheUi().progress.front().total, static_cast<uint64_t>(entry.reader.Length()));
    EXPECT_EQ(TheUi().progress.front().done, static_cast<uint64_t>(entry.reader.blockStart + 3000));
}
