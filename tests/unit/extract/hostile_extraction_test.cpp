// unit/extract/hostile_extraction_test.cpp - damaged archives through the whole extraction run.
//
// Every run extracts a byte-flipped or truncated copy of a small archive (stored and packed
// entries, folders, a solid tail) into a fresh destination. Whatever the damage, the run must end
// normally (sanitizers watching every read and write) and leave nothing outside the destination.
#include <random>

#include "extract/installer_state.h"
#include "extraction_fixture.h"
#include "pack/lz_encoder.h"

namespace {

std::string Packable(size_t size, uint32_t seed) {
    std::string text;
    std::mt19937 random(seed);
    while (text.size() < size) text += "line " + std::to_string(random() % 50) + " of the setup text\n";
    text.resize(size);
    return text;
}

// An entry packed by the LZ encoder, as a builder tweak on top of the packed bytes.
std::string PackedBytes(LzEncoder& encoder, const std::string& plain, bool solid) {
    std::vector<uint8_t> packed;
    encoder.EncodeEntry(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), solid, packed);
    return std::string(packed.begin(), packed.end());
}

std::vector<uint8_t> SampleArchive() {
    LzEncoder encoder;
    encoder.Init(3);
    std::string first = Packable(20000, 1), second = Packable(9000, 2);
    auto packedEntry = [](const std::string& plain, bool solid) {
        return [plain, solid](FileHeaderFields& f) {
            f.method = 0x33;
            f.unpVersion = UNP_VERSION_29;
            f.unpSize = plain.size();
            f.fileCrc = DataCrc(plain);
            if (solid) f.flags |= FILE_SOLID;
        };
    };
    std::string packedFirst = PackedBytes(encoder, first, false);
    std::string packedSecond = PackedBytes(encoder, second, true);
    return ArchiveBuilder(ARC_IS_SOLID)
        .Folder("app")
        .File("app\\stored.txt", "stored entry\r\n")
        .File("app\\first.txt", packedFirst, packedEntry(first, false))
        .File("app\\sub\\second.txt", packedSecond, packedEntry(second, true))
        .Finish();
}

TEST_F(ExtractionTest, UndamagedSampleExtracts) {
    EXPECT_EQ(Extract(SampleArchive()), 0);
    EXPECT_EQ(Read("app/first.txt"), Packable(20000, 1));
    EXPECT_EQ(Read("app/sub/second.txt"), Packable(9000, 2));
}

TEST_F(ExtractionTest, DamagedArchivesNeverEscapeOrCrash) {
    const std::vector<uint8_t> original = SampleArchive();
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> damaged = original;
        if (round % 10 == 0) {
            damaged.resize(random() % damaged.size());
        } else {
            int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; i++) damaged[random() % damaged.size()] ^= 1u << (random() % 8);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ResetRun();
        // Answer every question so that no prompt cancels the run: replace existing files, and
        // give a password should a flip mark something encrypted.
        g_installer.overwriteAll = true;
        TheUi().passwordAnswers.push_back(std::string("pw"));
        fs::current_path(root);  // Windows cannot remove the current folder
        fs::remove_all(root / "dest");
        fs::create_directories(root / "dest");
        fs::current_path(root / "dest");
        int code = Extract(damaged);
        EXPECT_TRUE(code == 0 || code == 1 || code == 3 || code == 9) << "exit code " << code;
        for (const std::string& path : Tree()) {
            ASSERT_EQ(path.rfind("dest", 0), 0u) << "written outside the destination: " << path;
        }
    }
}

}  // namespace
