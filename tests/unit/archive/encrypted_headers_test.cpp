// unit/archive/encrypted_headers_test.cpp - archives whose block headers are encrypted.
#include <gtest/gtest.h>

#include "extract/comment_reader.h"
#include "pack/aes_encrypt.h"
#include "unit/archive/archive_bytes.h"

namespace {

// A fixed salt shared by EncryptHeader and DeriveEncryptionKey, so a test can encrypt data with
// the same key the reader derives from "pw".
const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Archive header with ARC_HEADERS_ENCRYPTED and cipher version 36, then `blocks`, each header
// encrypted with `password` and followed by its data.
Bytes EncryptedArchive(std::initializer_list<std::pair<Bytes, std::string>> blocks,
                       const char* password = "pw") {
    Bytes out = Archive({ArchiveHead(0x0080 | 0x0200, 36)});
    for (const auto& [header, data] : blocks) {
        // Only the header is encrypted here; its data bytes follow unencrypted, which is why the
        // file data below is plain "secret".
        Append(out, EncryptHeader(header, password, kSalt, 36));
        PutText(out, data);
    }
    return out;
}

// A valid 6-byte file entry whose CRC matches its data "secret", used as the block that decrypts
// correctly.
Bytes SecretFileHeader() {
    FileFields f;
    f.packLow = f.unpLow = 6;
    f.fileCrc = Crc("secret");
    f.name = NameBytes("secret.txt");
    return FileBlock(f);
}

struct EncryptedReader {
    ArchiveFiles files;
    ArchiveOptions options;
    // The reader is built with &options, so options must stay declared above reader; members are
    // initialized in declaration order.
    ArchiveReader reader{&options};
    std::string path;
    explicit EncryptedReader(const Bytes& bytes, const char* password = "pw") {
        path = files.Write(bytes);
        // The password goes into options before Open. Identify is left to each test, because it is
        // the step that reads the first encrypted header.
        snprintf(options.password, sizeof options.password, "%s", password);
        EXPECT_TRUE(reader.Open(path.c_str(), nullptr));
    }
};

}  // namespace

TEST(EncryptedHeaders, HeadersOccupySaltPlusWholeBlocks) {
    Bytes twenty = Block(0x7C, 0, Bytes(13, 0x33));  // a 20-byte header of an unknown type
    EncryptedReader archive(
        EncryptedArchive({{twenty, ""}, {SecretFileHeader(), "secret"}, {EndBlock(), ""}}));
    ASSERT_TRUE(archive.reader.Identify(false));
    EXPECT_TRUE(archive.reader.encryptedHeaders);
    ASSERT_EQ(archive.reader.ReadBlock(), 20);
    // An encrypted header takes the 8-byte salt plus its size rounded up to 16-byte blocks: 20
    // bytes become 32, so nextBlock is blockStart + 40.
    EXPECT_EQ(archive.reader.nextBlock, archive.reader.blockStart + 8 + 32);
    archive.reader.SkipBlock();
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_STREQ(archive.reader.fileEntry.name, "secret.txt");
    // The file header occupies salt plus 48 encrypted bytes, then its 6 plain data bytes, giving
    // blockStart + 62.
    EXPECT_EQ(archive.reader.nextBlock, archive.reader.blockStart + 8 + 48 + 6);
    archive.reader.SkipBlock();
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    // 0x7B is the type EndBlock writes, so the chain reached its end without errors.
    EXPECT_EQ(archive.reader.currentType, 0x7B);
    EXPECT_TRUE(Errors().empty());
}

TEST(EncryptedHeaders, WrongPasswordClosesTheArchive) {
    EncryptedReader archive(EncryptedArchive({{SecretFileHeader(), "secret"}, {EndBlock(), ""}}),
                            "wrong");
    // The comment scan of Identify already reads the first header and fails on it.
    EXPECT_TRUE(archive.reader.Identify(false));
    EXPECT_FALSE(archive.reader.IsOpen());
    EXPECT_TRUE(archive.reader.brokenHeader);
    EXPECT_EQ(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"CRC failed in the encrypted file " +
                                                 archive.path + " (wrong password ?)"});
    EXPECT_EQ(RecordedCode(), 3);
}

// A wrong password decrypts to noise, and noise now and then reads as a file or sub-block
// header, a size too small or a data size no file can have. Each is the wrong password: one
// message with the archive's name, never a damaged entry with a made-up name.
TEST(EncryptedHeaders, NoiseThatLooksLikeAHeaderIsTheWrongPassword) {
    FileFields file;
    file.name = NameBytes("n\x01ise");
    file.over = CrcIs(0x1234);
    FileFields sub = file;
    sub.type = 0x7A;
    FileFields huge;
    huge.flags = 0x0100;
    huge.packHigh = 0x80000000u;
    huge.unpHigh = 0;
    huge.name = NameBytes("huge");
    huge.over = CrcIs(0x1234);
    const std::pair<const char*, Bytes> cases[] = {
        {"file header", FileBlock(file)},
        {"sub-block", FileBlock(sub)},
        {"size below a head", Block(0x74, 0, Bytes(9, 0x55), HeadSizeIs(3))},
        {"data beyond 2^63", FileBlock(huge)},
    };
    // Each noise header is encrypted with the correct password "pw", so it decrypts exactly to
    // these malformed bytes. This reproduces what a wrong password can yield, and each case must
    // end in the same single wrong-password message.
    for (const auto& [title, noise] : cases) {
        SCOPED_TRACE(title);
        EncryptedReader archive(EncryptedArchive({{noise, ""}, {EndBlock(), ""}}));
        EXPECT_TRUE(archive.reader.Identify(false));
        EXPECT_FALSE(archive.reader.IsOpen());
        EXPECT_EQ(Errors(), std::vector<std::string>{"CRC failed in the encrypted file " +
                                                     archive.path + " (wrong password ?)"});
        EXPECT_EQ(RecordedCode(), 3);
    }
}

TEST(EncryptedHeaders, DamagedEndBlockPassesOnlyWithAZeroTail) {
    for (bool zeroTail : {true, false}) {
        SCOPED_TRACE(zeroTail);
        // An end block with flag 0x0004 and a deliberately wrong header CRC.
        Bytes end = Block(0x7B, 0x0004, {}, CrcIs(0x0BAD));
        Bytes bytes = EncryptedArchive({{SecretFileHeader(), "secret"}, {end, ""}});
        // Seven bytes after the end block: all zeros lets the damaged end block pass with code 0,
        // while ones make ReadBlock return 0 with code 3.
        Append(bytes, Bytes(7, zeroTail ? 0 : 1));
        EncryptedReader archive(bytes);
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        archive.reader.SkipBlock();
        if (zeroTail) {
            EXPECT_GT(archive.reader.ReadBlock(), 0);
            EXPECT_EQ(archive.reader.currentType, 0x7B);
            EXPECT_EQ(RecordedCode(), 0);
        } else {
            EXPECT_EQ(archive.reader.ReadBlock(), 0);
            EXPECT_EQ(RecordedCode(), 3);
        }
    }
}

TEST(EncryptedHeaders, MissingSaltEndsTheChainQuietly) {
    Bytes bytes = Archive({ArchiveHead(0x0080)});
    // Headers are marked encrypted, but only 5 bytes follow, fewer than the 8-byte salt. ReadBlock
    // returns 0 while the archive stays open, with no error and no exit code.
    Append(bytes, Bytes{1, 2, 3, 4, 5});
    EncryptedReader archive(bytes);
    ASSERT_TRUE(archive.reader.Identify(false));
    EXPECT_EQ(archive.reader.ReadBlock(), 0);
    EXPECT_TRUE(archive.reader.IsOpen());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(RecordedCode(), 0);
}

TEST(EncryptedHeaders, PasswordIsAskedOnceWhenNotGiven) {
    EncryptedReader archive(EncryptedArchive({{SecretFileHeader(), "secret"}, {EndBlock(), ""}}),
                            "");
    // With an empty password, the reader asks TheUi once, passing the archive path, and stores the
    // answer in options.password.
    TheUi().passwordAnswers.push_back(std::string("pw"));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_STREQ(archive.reader.fileEntry.name, "secret.txt");
    EXPECT_EQ(TheUi().passwordPrompts, std::vector<std::string>{archive.path});
    EXPECT_STREQ(archive.options.password, "pw");
}

TEST(EncryptedHeadersDeathTest, CancelledPasswordEndsTheRunWith255) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EncryptedReader archive(EncryptedArchive({{SecretFileHeader(), "secret"}}), "");
            archive.reader.Identify(false);
        },
        testing::ExitedWithCode(255), "");
}

TEST(EncryptedHeaders, ThePasswordOfTheHeadersAlsoOpensTheComment) {
    const std::string text = "Path=App\r\n";
    Bytes data(text.begin(), text.end());
    // The comment data is padded to whole cipher blocks. packLow holds the padded size, while
    // unpLow and the CRC cover only the plain text.
    data.resize(EncryptedSize(data.size()));
    AesEncryptor encryptor;
    StartEncryption(encryptor, DeriveEncryptionKey("pw", kSalt, 36));
    EncryptBlocks(encryptor, data.data(), data.size());

    FileFields comment;
    comment.type = 0x7A;
    comment.flags = 0x0004 | 0x0400;  // encrypted, salt
    comment.unpVersion = 36;
    comment.packLow = static_cast<uint32_t>(data.size());
    comment.unpLow = static_cast<uint32_t>(text.size());
    comment.fileCrc = Crc(text);
    comment.name = NameBytes("CMT");
    // The salt flag 0x0400 puts the 8-byte salt in the header tail; it is the same kSalt the data
    // was encrypted with.
    comment.tail = Bytes(kSalt, kSalt + 8);
    Bytes bytes = EncryptedArchive(
        {{FileBlock(comment), std::string(data.begin(), data.end())}, {EndBlock(), ""}});

    EncryptedReader archive(bytes, "");
    TheUi().passwordAnswers.push_back(std::string("pw"));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_TRUE(archive.reader.hasComment);
    GrowableArray<uint8_t> loaded;
    ASSERT_TRUE(GetComment(archive.reader, loaded));
    EXPECT_EQ(std::string(loaded.Data(), loaded.Data() + loaded.Size()), text);
    // The password typed for the headers also decrypts the comment, so only one prompt appears.
    EXPECT_EQ(TheUi().passwordPrompts.size(), 1u);
}
