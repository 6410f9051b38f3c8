// unit/extract/hostile_extraction_test.cpp - damaged archives through the whole extraction run.
//
// Each kind of archive (stored, packed, solid, encrypted data, encrypted headers, x86-filtered,
// PPM-packed, a set of volumes) is written by the archive writer, then extracted whole and after
// many bit flips and truncations into a fresh destination. Whatever the damage, the outcome is
// one of two: every file byte-exact with exit code 0, or a reported error with a documented exit
// code. Entries that lie wholly before the first damaged byte still come out byte-exact, and
// nothing appears outside the destination.
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "extraction_fixture.h"
#include "interaction/run_state.h"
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

// Bytes that look like x86 code to the filter: short runs of instruction bytes, and calls and
// jumps whose 32-bit operands point back into the same few kilobytes, as a linked program's do.
std::string CodeLike(size_t size, uint32_t seed) {
    std::string code;
    std::mt19937 random(seed);
    while (code.size() < size) {
        for (uint32_t n = random() % 6; n > 0; n--)
            code += static_cast<char>("\x8b\x45\x89\xc3\x55\x50\x90\x0f"[random() % 8]);
        code += random() % 3 == 0 ? '\xe9' : '\xe8';
        const uint32_t target = random() % 4096 - static_cast<uint32_t>(code.size());
        for (int i = 0; i < 4; i++)
            code += static_cast<char>(target >> (8 * i));
    }
    code.resize(size);
    return code;
}

// A place in a set of volumes (one volume for a plain archive); places compare in reading order.
struct Place {
    size_t volume;
    size_t offset;
    bool operator<=(const Place& other) const {
        return volume < other.volume || (volume == other.volume && offset <= other.offset);
    }
};

struct SampleEntry {
    std::string path;  // as extracted, with '/'
    std::string data;
    Place end;  // where the entry's header and data (its last part) end
};

enum class Content : uint8_t { Text, Code };

struct ArchiveKind {
    const char* title;
    int level;
    bool solid;
    const char* password;
    bool encryptHeaders;
    Content content;
    FilterMode filter;
    bool ppm;            // every entry through the PPM model, with a 1 MiB model
    size_t volumeBytes;  // 0: one archive file
    int rounds;          // damaged copies tried; fewer where every run derives keys
};

const ArchiveKind KINDS[] = {
    // title, level, solid, password, encrypt headers, content, filter, ppm, volume bytes, rounds
    {"Stored", 0, false, "", false, Content::Text, FilterMode::AUTO, false, 0, 120},
    {"Packed", 3, false, "", false, Content::Text, FilterMode::AUTO, false, 0, 120},
    {"Solid", 3, true, "", false, Content::Text, FilterMode::AUTO, false, 0, 120},
    {"EncryptedData", 3, false, "pw", false, Content::Text, FilterMode::AUTO, false, 0, 40},
    {"EncryptedHeaders", 3, true, "pw", true, Content::Text, FilterMode::AUTO, false, 0, 40},
    {"FilteredX86", 3, true, "", false, Content::Code, FilterMode::X86, false, 0, 120},
    {"Ppm", 3, true, "", false, Content::Text, FilterMode::AUTO, true, 0, 120},
    {"Volumes", 3, false, "", false, Content::Text, FilterMode::AUTO, false, 2000, 120},
};

// The archive of a kind as written: its volumes' bytes, and where each volume's entries (or
// entry parts) end, before its end block.
struct Sample {
    std::vector<std::vector<uint8_t>> volumes;
    std::vector<size_t> partsEnd;
};

class DamagedArchiveTest : public ExtractionTest,
                           public ::testing::WithParamInterface<ArchiveKind> {
protected:
    std::string VolumeName(size_t index, size_t count) const {
        return count == 1 ? "test.kvo" : "test.part" + std::to_string(index + 1) + ".kvo";
    }

    static std::vector<uint8_t> ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
    }

    // Writes the kind's sample archive and returns it; entries gets the files in it.
    Sample WriteSample(const ArchiveKind& kind, std::vector<SampleEntry>& entries) {
        auto content = kind.content == Content::Code ? CodeLike : Packable;
        entries = {{"app/readme.txt", "stored or packed, the first entry\r\n", {}},
                   {"app/first.txt", content(20000, 1), {}},
                   {"app/sub/second.txt", content(9000, 2), {}}};
        std::vector<std::unique_ptr<DiskFile>> files;
        files.push_back(std::make_unique<DiskFile>());
        EXPECT_TRUE(files[0]->Create((root / "sample.0").string().c_str(), nullptr));
        ArchiveWriter writer(*files[0]);
        if (kind.volumeBytes != 0) {
            writer.SplitIntoVolumes(kind.volumeBytes, true, [this, &files] {
                files.push_back(std::make_unique<DiskFile>());
                const std::string name =
                    (root / ("sample." + std::to_string(files.size() - 1))).string();
                return files.back()->Create(name.c_str(), nullptr) ? files.back().get() : nullptr;
            });
        }
        EncryptionSettings encryption;
        encryption.password = kind.password;
        encryption.headers = kind.encryptHeaders;
        writer.Begin(kind.solid ? ARC_IS_SOLID : 0, encryption);
        PackSettings settings;
        settings.level = kind.level;
        settings.solid = kind.solid;
        settings.filter.mode = kind.filter;
        if (kind.ppm) {
            settings.ppm = PpmChoice::FORCE;
            settings.ppmParams = {6, 1};
        }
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
            EXPECT_TRUE(writer.AddFile(info, input, settings)) << writer.LastError();
            entry.end = {files.size() - 1, static_cast<size_t>(files.back()->Length())};
        }
        writer.Finish();
        Sample sample;
        for (size_t i = 0; i < files.size(); i++) {
            EXPECT_TRUE(files[i]->Close());
            const fs::path path = root / ("sample." + std::to_string(i));
            sample.volumes.push_back(ReadBytes(path));
            fs::remove(path);  // Windows removes no file that is still open
            // Every volume but the last ends with an end block that says more follow.
            sample.partsEnd.push_back(sample.volumes.back().size() -
                                      EncodeEndHeader(END_MORE_VOLUMES).size());
        }
        sample.partsEnd.back() = entries.back().end.offset;
        fs::remove(root / "source.bin");
        return sample;
    }

    // Extracts into an emptied destination with every question answered so that no prompt
    // cancels the run: replace existing files, and the password where one is asked.
    int ExtractFresh(const std::vector<std::vector<uint8_t>>& volumes) {
        ResetRun();
        TheUi().passwordAnswers.push_back(std::string("pw"));
        fs::current_path(root);  // Windows cannot remove the current folder
        fs::remove_all(root / "dest");
        fs::create_directories(root / "dest");
        fs::current_path(root / "dest");
        for (size_t i = 0; i < volumes.size(); i++) {
            std::ofstream(root / VolumeName(i, volumes.size()), std::ios::binary)
                .write(reinterpret_cast<const char*>(volumes[i].data()),
                       static_cast<std::streamsize>(volumes[i].size()));
        }
        RunExtraction((root / VolumeName(0, volumes.size())).string().c_str(), nullptr,
                      ReplacePolicy::ReplaceAll);
        return static_cast<int>(g_errorReport.exitCode);
    }
};

TEST_P(DamagedArchiveTest, EveryDamageEndsExactOrReported) {
    const ArchiveKind& kind = GetParam();
    std::vector<SampleEntry> entries;
    const Sample sample = WriteSample(kind, entries);
    const size_t volumeCount = sample.volumes.size();
    if (kind.volumeBytes != 0) {
        ASSERT_GE(volumeCount, 2u);
        ASSERT_LE(volumeCount, 3u);
    }
    ASSERT_EQ(ExtractFresh(sample.volumes), 0);
    for (const SampleEntry& entry : entries)
        ASSERT_EQ(Read(entry.path), entry.data) << entry.path;

    // A later volume whose signature or archive header is damaged is no archive, which ends the
    // whole run (exit code 2, a test of its own): later volumes are damaged past that header.
    const size_t laterVolumeStart = SIGNATURE_SIZE + EncodeArchiveHeader(0).size();
    std::mt19937 random(20261213);
    for (int round = 0; round < kind.rounds; round++) {
        std::vector<std::vector<uint8_t>> damaged = sample.volumes;
        const size_t volume = random() % volumeCount;
        std::vector<uint8_t>& bytes = damaged[volume];
        const size_t from = volume == 0 ? 0 : laterVolumeStart;
        Place firstDamage = {volume, bytes.size()};
        bool truncated = round % 6 == 0;
        if (truncated) {
            firstDamage.offset = from + random() % (bytes.size() - from);
            bytes.resize(firstDamage.offset);
        } else {
            int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; i++) {
                size_t at = from + random() % (bytes.size() - from);
                bytes[at] ^= 1u << (random() % 8);
                firstDamage.offset = std::min(firstDamage.offset, at);
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", volume " + std::to_string(volume) +
                     (truncated ? ", cut at " : ", first flip at ") +
                     std::to_string(firstDamage.offset));
        const int code = ExtractFresh(damaged);

        for (const std::string& path : Tree()) {
            const bool volumeFile = path.rfind("test.", 0) == 0;
            ASSERT_TRUE(volumeFile || path.rfind("dest", 0) == 0)
                << "written outside the destination: " << path;
        }
        std::string reported;
        for (const std::string& error : Errors())
            reported += "\n  " + error;
        // 9: a damaged header is still extracted, and its damaged name may be no creatable name.
        EXPECT_TRUE(code == 0 || code == 1 || code == 3 || code == 9)
            << "exit code " << code << reported;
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
        if (truncated && firstDamage.offset < sample.partsEnd[volume]) {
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
