// unit/cli/kvo_encryption_test.cpp - kvo a -p / -hp and reading encrypted archives back with
// x, t and l: round trips, wrong and missing passwords, the encrypted comment, version 29 keys.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/comment_reader.h"
#include "pack/aes_encrypt.h"
#include "pack/archive_headers.h"
#include "platform/console_input.h"
#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kScript = "Title=Secret setup\r\nPath=Secret\r\n";

std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        found[fs::relative(item.path(), root).generic_u8string()] =
            item.is_directory() ? "<folder>" : ReadFile(item.path());
    }
    return found;
}

class KvoEncryption : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text;
        for (int line = 0; line < 500; line++) text += "readme line " + std::to_string(line) + "\n";
        WriteFile(app / "readme.txt", text);
        // 37 bytes: the padding to whole cipher blocks must not reach the extracted file.
        std::string odd = "thirty-seven bytes";
        odd.resize(37, '\x02');
        WriteFile(app / "sub" / "odd.bin", odd);
        WriteFile(app / "empty.txt", "");
        WriteFile(root / "script.txt", kScript);
    }

    int Add(std::vector<std::string> options) {
        std::vector<std::string> args = {"a", "-y", "-z", (root / "script.txt").u8string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(archive);
        args.push_back(app.u8string());
        return Kvo(args);
    }

    TempFolder folder;
    fs::path root = fs::path(folder.Root());
    fs::path app = root / "source" / "app";
    std::string archive = (root / "secret.kvo").u8string();
};

}  // namespace

TEST_F(KvoEncryption, DataAndHeadersRoundTripStoredPackedAndSolid) {
    const std::vector<std::vector<std::string>> cases = {
        {"-m0", "-psecret"},  {"-m3", "-psecret"},  {"-m3", "-s", "-psecret"},
        {"-m0", "-hpsecret"}, {"-m2", "-hpsecret"}, {"-m5", "-s", "-hpsecret"}};
    int run = 0;
    for (const std::vector<std::string>& options : cases) {
        std::string title;
        for (const std::string& option : options) title += option + " ";
        SCOPED_TRACE(title);
        const bool headers = options.back().compare(0, 3, "-hp") == 0;
        ASSERT_EQ(Add(options), 0);

        // Nothing of the data shows in the archive; with -hp not even the names or the script.
        const std::string bytes = ReadFile(archive);
        EXPECT_EQ(bytes.find("readme line"), std::string::npos);
        EXPECT_EQ(bytes.find("thirty-seven"), std::string::npos);
        EXPECT_EQ(bytes.find("readme.txt") == std::string::npos, headers);
        EXPECT_EQ(bytes.find("Secret setup") == std::string::npos, headers);

        EXPECT_EQ(Kvo({"t", "-psecret", archive}), 0);
        EXPECT_EQ(TheUi().Texts(LineKind::Normal).back(), "All OK (3 files)");
        const fs::path destination = root / ("out" + std::to_string(run++));
        EXPECT_EQ(Kvo({"x", "-psecret", archive, destination.u8string()}), 0);
        EXPECT_TRUE(Contents(destination / "app") == Contents(app));
        EXPECT_EQ(TheUi().passwordPrompts.size(), 0u);

        // The comment is read with the password of the headers.
        ArchiveOptions options2;
        strcpy(options2.password, "secret");
        ArchiveReader reader(&options2);
        ASSERT_TRUE(reader.OpenAndIdentify(archive.c_str(), nullptr));
        EXPECT_EQ(reader.encryptedHeaders, headers);
        GrowableArray<uint8_t> comment;
        ASSERT_TRUE(GetComment(reader, comment));
        EXPECT_EQ(std::string(comment.Data(), comment.Data() + comment.Size()), kScript);
    }
}

TEST_F(KvoEncryption, WrongPasswordFailsTheEntriesAndLeavesNothing) {
    ASSERT_EQ(Add({"-m3", "-psecret"}), 0);
    EXPECT_EQ(Kvo({"x", "-pSecret", archive, (root / "out").u8string()}), 3);
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              (std::vector<std::string>{
                  "CRC failed in the encrypted file app\\readme.txt (wrong password ?)",
                  "CRC failed in the encrypted file app\\sub\\odd.bin (wrong password ?)"}));
    EXPECT_FALSE(fs::exists(root / "out" / "app" / "readme.txt"));
    EXPECT_FALSE(fs::exists(root / "out" / "app" / "sub" / "odd.bin"));
    // An empty file has no data to encrypt; it is written whatever the password.
    EXPECT_EQ(ReadFile(root / "out" / "app" / "empty.txt"), "");
    EXPECT_EQ(Kvo({"t", "-pSecret", archive}), 3);

    // With encrypted headers not even the first header opens: one message with the archive's
    // name, and nothing is created.
    ASSERT_EQ(Add({"-m3", "-hpsecret"}), 0);
    EXPECT_EQ(Kvo({"x", "-pwrong", archive, (root / "out2").u8string()}), 3);
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              std::vector<std::string>{"CRC failed in the encrypted file " + archive +
                                       " (wrong password ?)"});
    EXPECT_TRUE(fs::is_empty(root / "out2"));
    EXPECT_EQ(Kvo({"l", "-pwrong", archive}), 3);
}

TEST_F(KvoEncryption, MissingPasswordIsAskedOnceOrCancels) {
    ASSERT_EQ(Add({"-m3", "-psecret"}), 0);
    ResetRun();
    TheUi().passwordAnswers.push_back(std::string("secret"));
    EXPECT_EQ(RunKvo({"x", archive, (root / "asked").u8string()}), 0);
    EXPECT_EQ(TheUi().passwordPrompts, std::vector<std::string>{"app\\readme.txt"});
    EXPECT_TRUE(Contents(root / "asked" / "app") == Contents(app));

    // A cancelled prompt (as without a terminal) stops the run: exit 255, nothing written.
    ResetRun();
    EXPECT_EQ(RunKvo({"x", archive, (root / "cancelled").u8string()}), 255);
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              std::vector<std::string>{"Wrong password for app\\readme.txt"});
    EXPECT_FALSE(fs::exists(root / "cancelled" / "app" / "readme.txt"));

    ResetRun();
    TheUi().passwordAnswers.push_back(std::string("secret"));
    EXPECT_EQ(RunKvo({"t", archive}), 0);
    EXPECT_EQ(TheUi().passwordPrompts.size(), 1u);
}

TEST_F(KvoEncryption, AddingWithoutAPasswordNeedsATerminal) {
    if (InputIsTerminal()) GTEST_SKIP() << "standard input is a terminal: kvo would ask";
    EXPECT_EQ(Add({"-p"}), 2);
    EXPECT_EQ(Add({"-hp"}), 2);
    EXPECT_FALSE(fs::exists(archive));
}

// Entries of unpack version 29 derive their keys with keepInput false. The password is long
// enough (30 characters: 60 bytes + 8 of salt) for the SHA-1 rounds to overwrite the material,
// so a reader that derived as for version 36 would fail the CRC.
TEST_F(KvoEncryption, Version29EntriesDecrypt) {
    const char* password = "a password of thirty letters..";
    ASSERT_EQ(strlen(password), 30u);
    const std::string plain = "stored under a version 29 key, padded to whole blocks";
    FileHeaderFields fields;
    fields.flags = FILE_ENCRYPTED;
    fields.unpSize = plain.size();
    fields.packSize = EncryptedSize(plain.size());
    fields.fileCrc = ~Crc32Update(CRC32_INIT, plain.data(), plain.size());
    fields.unpVersion = UNP_VERSION_29;
    fields.method = METHOD_STORE;
    fields.attributes = 0x20;
    const std::string name = "old.txt";
    fields.nameField.assign(name.begin(), name.end());
    fields.hasSalt = true;
    const uint8_t salt[SALT_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2};
    memcpy(fields.salt, salt, SALT_BYTES);
    fields.modified = MakeArchiveTime(2020, 2, 29, 12, 0, 0, 0);

    std::vector<uint8_t> data(plain.begin(), plain.end());
    data.resize(fields.packSize, 0);
    AesEncryptor encryptor;
    StartEncryption(encryptor, DeriveEncryptionKey(password, salt, UNP_VERSION_29));
    EncryptBlocks(encryptor, data.data(), data.size());

    std::string bytes(SIGNATURE_SIZE, 0);
    CopySignature(reinterpret_cast<uint8_t*>(bytes.data()));
    for (const std::vector<uint8_t>& part :
         {EncodeArchiveHeader(0), EncodeFileHeader(fields), data, EncodeEndHeader(0)})
        bytes.append(part.begin(), part.end());
    WriteFile(archive, bytes);

    EXPECT_EQ(Kvo({"x", std::string("-p") + password, archive, (root / "out").u8string()}), 0);
    EXPECT_EQ(ReadFile(root / "out" / "old.txt"), plain);
    EXPECT_EQ(Kvo({"t", std::string("-p") + password, archive}), 0);
}
