// unit/extract/hostile_extraction_test.cpp - damaged archives through the whole extraction run.
//
// Each kind of archive (stored, packed, solid, encrypted data, encrypted headers) is written by
// the archive writer, then extracted whole and after many bit flips and truncations into a fresh
// destination. Whatever the damage, the outcome is one of two: every file byte-exact with exit
// code 0, or a reported error with a documented exit code. Entries that lie wholly before the
// first damaged byte still come out byte-exact, and nothing appears outside the destination.
#include <cstring>
#include <fstream>
#include <random>

#include "extract/installer_state.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/lz_encoder.h"
#include "platform/disk_file.h"

namespace {

std::string Packable(size_t size, uint32_t seed) {
    std::string text;
    std::mt19937 random(seed);
    while (text.size() < size)
        text += "line " + std::to_string(random() % 50) + " of the setup text\n";
    text.resize(size);
    return text;
}

struct SampleEntry {
    std::string path;  // as extracted, with '/'
    std::string data;
    size_t end;  // where the entry's header and data end in the archive
};

struct ArchiveKind {
    const char* title;
    int level;
    bool solid;
    const char* password;
    bool encryptHeaders;
    int rounds;  // damaged copies tried; fewer where every run derives keys
};

const ArchiveKind KINDS[] = {
    {"Stored", 0, false, "", false, 120},
    {"Packed", 3, false, "", false, 120},
    {"Solid", 3, true, "", false, 120},
    {"EncryptedData", 3, false, "pw", false, 40},
    {"EncryptedHeaders", 3, true, "pw", true, 40},
};

class DamagedArchiveTest : public ExtractionTest,
                           public ::testing::WithParamInterface<ArchiveKind> {
protected:
    // Writes the kind's sample archive and returns its bytes; entries gets the files in it.
    std::vector<uint8_t> WriteSample(const ArchiveKind& kind, std::vector<SampleEntry>& entries) {
        entries = {{"app/readme.txt", "stored or packed, the first entry\r\n", 0},
                   {"app/first.txt", Packable(20000, 1), 0},
                   {"app/sub/second.txt", Packable(9000, 2), 0}};
        const std::string archiveName = (root / "sample.kvo").string();
        DiskFile archive;
        EXPECT_TRUE(archive.Create(archiveName.c_str(), nullptr));
        ArchiveWriter writer(archive);
        EncryptionSettings encryption;
        encryption.password = kind.password;
        encryption.headers = kind.encryptHeaders;
        writer.Begin(kind.solid ? ARC_IS_SOLID : 0, encryption);
        PackSettings settings;
        settings.level = kind.level;
        settings.solid = kind.solid;
        for (SampleEntry& entry : entries) {
            fs::path source = root / "source.bin";
            std::ofstream(source, std::ios::binary) << entry.data;
            DiskFile input;
            EXPECT_TRUE(input.Open(source.string().c_str(), nullptr));
            EntryInfo info;
            for (char c : entry.path)
                info.name += c == '/' ? u'\\' : char16_t(c);
            info.size = entry.data.size();
            info.attributes = 0x20;
            info.modified = MakeArchiveTime(2024, 5, 17, 10, 30, 20, 0);
            EXPECT_TRUE(writer.AddFile(info, input, settings));
            entry.end = static_cast<size_t>(archive.Tell());
        }
        writer.Finish();
        EXPECT_TRUE(archive.Close());
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(archiveName, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        fs::remove(archiveName);  // Windows removes no file that is still open
        fs::remove(root / "source.bin");
        return bytes;
    }

    // Extracts into an emptied destination with every question answered so that no prompt
    // cancels the run: replace existing files, and the password where one is asked.
    int ExtractFresh(const std::vector<uint8_t>& archive) {
        ResetRun();
        g_installer.overwriteAll = true;
        TheUi().passwordAnswers.push_back(std::string("pw"));
        fs::current_path(root);  // Windows cannot remove the current folder
        fs::remove_all(root / "dest");
        fs::create_directories(root / "dest");
        fs::current_path(root / "dest");
        return Extract(archive);
    }
};

TEST_P(DamagedArchiveTest, EveryDamageEndsExactOrReported) {
    const ArchiveKind& kind = GetParam();
    std::vector<SampleEntry> entries;
    const std::vector<uint8_t> original = WriteSample(kind, entries);
    ASSERT_EQ(ExtractFresh(original), 0);
    for (const SampleEntry& entry : entries)
        ASSERT_EQ(Read(entry.path), entry.data) << entry.path;

    std::mt19937 random(20261213);
    for (int round = 0; round < kind.rounds; round++) {
        std::vector<uint8_t> damaged = original;
        size_t firstDamage;
        bool truncated = round % 6 == 0;
        if (truncated) {
            firstDamage = random() % damaged.size();
            damaged.resize(firstDamage);
        } else {
            firstDamage = damaged.size();
            int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; i++) {
                size_t at = random() % damaged.size();
                damaged[at] ^= 1u << (random() % 8);
                firstDamage = std::min(firstDamage, at);
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) +
                     (truncated ? ", cut at " : ", first flip at ") + std::to_string(firstDamage));
        const int code = ExtractFresh(damaged);

        for (const std::string& path : Tree()) {
            ASSERT_EQ(path.rfind("dest", 0), 0u) << "written outside the destination: " << path;
        }
        EXPECT_TRUE(code == 0 || code == 1 || code == 3) << "exit code " << code;
        for (const SampleEntry& entry : entries) {
            // Exit 0 promises every file; otherwise those before the damage must still be whole.
            if (code == 0 || entry.end <= firstDamage) {
                EXPECT_EQ(Read(entry.path), entry.data) << entry.path << ", exit code " << code;
            }
        }
        // A file that is there but differs must have been reported.
        for (const SampleEntry& entry : entries) {
            std::string got = Read(entry.path);
            if (got != "<missing>" && got != entry.data) {
                EXPECT_FALSE(Errors().empty()) << entry.path << " differs and nothing was reported";
            }
        }
        if (truncated && firstDamage < entries.back().end) {
            EXPECT_NE(code, 0) << "a cut through the entries must not pass as a whole archive";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedArchiveTest, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<ArchiveKind>& param) {
                             return std::string(param.param.title);
                         });

// One flipped bit in a stored entry's data is that entry's CRC failure, and only its own.
TEST_F(ExtractionTest, FlipInStoredDataFailsThatEntrysCrc) {
    ArchiveBuilder builder;
    builder.File("a.txt", "first entry")
        .File("b.txt", std::string(500, 'b'))
        .File("c.txt", "third");
    std::vector<uint8_t> archive = builder.Finish();
    archive[builder.entryEnds[1] - 100] ^= 0x10;
    EXPECT_EQ(Extract(archive), 3);
    EXPECT_EQ(Read("a.txt"), "first entry");
    EXPECT_EQ(Read("c.txt"), "third");
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CRC failed in"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("b.txt"), std::string::npos) << errors[0];
}

// An archive cut inside an entry's data says so.
TEST_F(ExtractionTest, TruncatedArchiveReportsTheUnexpectedEnd) {
    ArchiveBuilder builder;
    builder.File("a.txt", "first entry").File("b.txt", std::string(500, 'b'));
    std::vector<uint8_t> archive = builder.Finish();
    archive.resize(builder.entryEnds[1] - 100);
    EXPECT_EQ(Extract(archive), 3);
    EXPECT_EQ(Read("a.txt"), "first entry");
    bool reported = false;
    for (const std::string& error : Errors()) {
        reported |= error.find("Unexpected end of archive") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

}  // namespace

namespace {

// Sizes in the header that lie about the data: a small claim with data that unpacks far beyond
// it, and huge claims with little data behind them. The output never passes the claimed size or
// the data at hand, and nothing is reserved on the claim alone (a reservation would show as a
// file of the claimed length). A packed entry that does not fill its claim is damaged; stored
// data that is all there passes its CRC, whatever the size field says.
struct SizeLie {
    const char* title;
    bool packed;
    size_t realSize;
    int64_t claimedSize;
    int exitCode;
};

const SizeLie SIZE_LIES[] = {
    {"PackedExpandsPastItsClaim", true, 3000000, 100, 3},
    {"PackedClaimsATerabyte", true, 5000, int64_t{1} << 40, 3},
    {"StoredClaimsATerabyte", false, 5000, int64_t{1} << 40, 0},
    {"StoredClaimsTheLargestSize", false, 5000, INT64_MAX, 0},
};

class SizeLieTest : public ExtractionTest, public ::testing::WithParamInterface<SizeLie> {};

TEST_P(SizeLieTest, OutputStopsAtTheClaimOrTheData) {
    const SizeLie& lie = GetParam();
    std::string plain(lie.realSize, 'x');
    std::string data = plain;
    if (lie.packed) {
        LzEncoder encoder;
        encoder.Init(1);
        std::vector<uint8_t> packed;
        encoder.EncodeEntry(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), false,
                            packed);
        data.assign(packed.begin(), packed.end());
    }
    auto archive = ArchiveBuilder()
                       .File("bomb.bin", data,
                             [&](FileHeaderFields& f) {
                                 if (lie.packed) {
                                     f.method = 0x33;
                                     f.unpVersion = UNP_VERSION_29;
                                 }
                                 f.unpSize = static_cast<uint64_t>(lie.claimedSize);
                             })
                       .Finish();
    EXPECT_EQ(Extract(archive), lie.exitCode);
    std::error_code missing;
    uintmax_t written = fs::file_size(root / "dest" / "bomb.bin", missing);
    if (!missing) {
        EXPECT_LE(written,
                  std::min<uintmax_t>(lie.realSize, static_cast<uintmax_t>(lie.claimedSize)));
    }
    EXPECT_EQ(Errors().empty(), lie.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(Claims, SizeLieTest, ::testing::ValuesIn(SIZE_LIES),
                         [](const ::testing::TestParamInfo<SizeLie>& param) {
                             return std::string(param.param.title);
                         });

}  // namespace
