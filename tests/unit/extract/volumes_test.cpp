// unit/extract/volumes_test.cpp - extraction through a set of volumes built block by block: the
// names tried for the next volume, the prompt when it is missing, entries cut at volume ends with
// the CRC of each part, and volumes that are damaged or no archive at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "unit/extract/extraction_fixture.h"

namespace {

using Names = std::vector<std::string>;

constexpr uint16_t NEW_SET = ARC_IS_VOLUME | ARC_NEW_NAMES;

// The parts of one stored file cut at volume ends: every part but the last carries the CRC of its
// own bytes, the last one the CRC of the whole file; every part states the whole file's size.
struct CutFile {
    std::string name;
    std::vector<std::string> parts;

    std::string Whole() const {
        std::string whole;
        for (const std::string& part : parts)
            whole += part;
        return whole;
    }
    ArchiveBuilder& AddPart(ArchiveBuilder& volume, size_t index) const {
        const bool last = index + 1 == parts.size();
        const std::string whole = Whole();
        return volume.File(name, parts[index], [&](FileHeaderFields& f) {
            f.unpSize = whole.size();
            f.fileCrc = last ? DataCrc(whole) : DataCrc(parts[index]);
            if (index > 0) f.flags |= FILE_CONT_PREV;
            if (!last) f.flags |= FILE_CONT_NEXT;
        });
    }
};

class VolumeTest : public ExtractionTest {
protected:
    void WriteVolume(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* file = fopen((root / name).string().c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    // A set of three volumes with the names given: a.txt, then big.txt cut into three parts, then
    // c.txt.
    void WriteSet(uint16_t archiveFlags, const Names& names) {
        ArchiveBuilder first(archiveFlags);
        first.File("a.txt", "alpha");
        big.AddPart(first, 0);
        WriteVolume(names[0], first.Finish(END_MORE_VOLUMES));
        ArchiveBuilder second(archiveFlags);
        big.AddPart(second, 1);
        WriteVolume(names[1], second.Finish(END_MORE_VOLUMES));
        ArchiveBuilder third(archiveFlags);
        big.AddPart(third, 2);
        third.File("c.txt", "gamma");
        WriteVolume(names[2], third.Finish());
    }

    int ExtractSet(const std::string& first) {
        RunExtraction((root / first).string().c_str(), nullptr, ReplacePolicy::Ask);
        return static_cast<int>(g_errorReport.exitCode);
    }

    Names Lines() { return TheUi().Texts(LineKind::Normal); }

    CutFile big{"big.txt", {"the first part, ", "the second part, ", "and the end"}};
};

TEST_F(VolumeTest, SetsInBothNumberingsComeOutWhole) {
    struct Case {
        const char* label;
        uint16_t flags;
        Names names;
    };
    const Case cases[] = {
        {"new numbering", NEW_SET, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"}},
        {"old numbering", ARC_IS_VOLUME, {"set.kvo", "set.k00", "set.k01"}},
        // A setup program is the first volume; its extension counts as the archive's.
        {"setup program, old numbering", ARC_IS_VOLUME, {"setup.exe", "setup.k00", "setup.k01"}},
        {"setup program, new numbering",
         NEW_SET,
         {"setup.part1.exe", "setup.part2.kvo", "setup.part3.kvo"}},
        // A new-numbering set renamed to the old names is still found, one volume at a time.
        {"old names of a new set", NEW_SET, {"set.part1.kvo", "set.part1.k00", "set.part1.k01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetRun();
        fs::current_path(root);
        for (const fs::directory_entry& item : fs::directory_iterator(root))
            fs::remove_all(item);
        fs::create_directories(root / "dest");
        fs::current_path(root / "dest");
        WriteSet(c.flags, c.names);
        EXPECT_EQ(ExtractSet(c.names[0]), 0);
        EXPECT_EQ(Read("a.txt"), "alpha");
        EXPECT_EQ(Read("big.txt"), big.Whole());
        EXPECT_EQ(Read("c.txt"), "gamma");
        EXPECT_TRUE(TheUi().volumePrompts.empty());
        EXPECT_TRUE(Errors().empty());
        const Names lines = Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Extracting from " + c.names[1]),
                  lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Extracting from " + c.names[2]),
                  lines.end());
    }
}

// The set goes on from the name of the volume found: after a volume typed in from another
// folder, the next one is sought there first.
TEST_F(VolumeTest, MissingVolumeIsAskedForAndAPathTypedIntoThePromptIsTaken) {
    WriteSet(NEW_SET, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"});
    fs::create_directories(root / "moved");
    fs::rename(root / "set.part2.kvo", root / "moved" / "set.part2.kvo");
    TheUi().volumeAnswers.push_back((root / "moved" / "set.part2.kvo").string());
    TheUi().volumeAnswers.push_back((root / "set.part3.kvo").string());
    EXPECT_EQ(ExtractSet("set.part1.kvo"), 0);
    // The prompt shows the name in the set's numbering, not the old-numbering one tried once.
    ASSERT_EQ(TheUi().volumePrompts.size(), 2u);
    EXPECT_EQ(TheUi().volumePrompts[0], (root / "set.part2.kvo").string());
    EXPECT_EQ(TheUi().volumePrompts[1], (root / "moved" / "set.part3.kvo").string());
    EXPECT_EQ(Read("big.txt"), big.Whole());
    EXPECT_EQ(Read("c.txt"), "gamma");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VolumeTest, CancelForAMissingMiddleVolumeFailsTheCutFile) {
    WriteSet(NEW_SET, {"set.part1.kvo", "elsewhere.kvo", "set.part3.kvo"});
    TheUi().volumeAnswers.push_back(std::nullopt);  // Cancel
    EXPECT_EQ(ExtractSet("set.part1.kvo"), 3);
    EXPECT_EQ(Errors(), (Names{"The required volume is absent", "CRC failed in big.txt"}));
    EXPECT_EQ(Read("a.txt"), "alpha");
    EXPECT_EQ(Tree(),
              (Names{"dest", "dest/a.txt", "elsewhere.kvo", "set.part1.kvo", "set.part3.kvo"}));
}

TEST_F(VolumeTest, DamagedPartIsReportedAtTheSwitchAndTheFileFailsItsCheck) {
    WriteSet(NEW_SET, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"});
    // Flip one byte of the second part's data, which its header's CRC covers.
    const fs::path second = root / "set.part2.kvo";
    std::string bytes;
    {
        FILE* file = fopen(second.string().c_str(), "rb");
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        fclose(file);
    }
    const size_t at = bytes.find("second");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'S';
    WriteVolume("set.part2.kvo", std::vector<uint8_t>(bytes.begin(), bytes.end()));

    EXPECT_EQ(ExtractSet("set.part1.kvo"), 3);
    EXPECT_EQ(Errors(), (Names{"Packed data CRC failed in big.txt", "CRC failed in big.txt"}));
    EXPECT_EQ(Read("big.txt"), "<missing>");
    EXPECT_EQ(Read("c.txt"), "gamma");  // the next volume is read on
}

TEST_F(VolumeTest, VolumeEndingWithMoreToComeAndNoCutEntryGoesOnWithTheNext) {
    WriteVolume("set.part1.kvo",
                ArchiveBuilder(NEW_SET).File("a.txt", "alpha").Finish(END_MORE_VOLUMES));
    WriteVolume("set.part2.kvo",
                ArchiveBuilder(NEW_SET).Folder("docs").File("docs\\b.txt", "beta").Finish());
    EXPECT_EQ(ExtractSet("set.part1.kvo"), 0);
    EXPECT_EQ(Read("a.txt"), "alpha");
    EXPECT_EQ(Read("docs/b.txt"), "beta");
}

// A volume whose last entry goes on without an end block: the next volume is opened at the end
// of the file, and its continuation found by type past the blocks before it.
TEST_F(VolumeTest, VolumeThatEndsInsideAnEntryGoesOnWithoutAnEndBlock) {
    ArchiveBuilder first(NEW_SET);
    big.AddPart(first, 0);
    std::vector<uint8_t> bytes = first.Finish();
    bytes.resize(bytes.size() - 7);  // no end block
    WriteVolume("set.part1.kvo", bytes);
    ArchiveBuilder second(NEW_SET);
    second.SubBlock("XYZ");
    big.AddPart(second, 1);
    WriteVolume("set.part2.kvo", second.Finish(END_MORE_VOLUMES));
    ArchiveBuilder third(NEW_SET);
    big.AddPart(third, 2);
    WriteVolume("set.part3.kvo", third.Finish());
    EXPECT_EQ(ExtractSet("set.part1.kvo"), 0);
    EXPECT_EQ(Read("big.txt"), big.Whole());
}

TEST_F(VolumeTest, SetStartingInTheMiddleOfAnEntrySkipsItsRest) {
    WriteSet(NEW_SET, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"});
    EXPECT_EQ(ExtractSet("set.part2.kvo"), 0);
    EXPECT_EQ(Read("big.txt"), "<missing>");
    EXPECT_EQ(Read("c.txt"), "gamma");
}

using VolumeDeathTest = VolumeTest;

TEST_F(VolumeDeathTest, NextVolumeThatIsNoArchiveEndsTheRunWithExitCode2) {
    WriteSet(NEW_SET, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"});
    WriteVolume("set.part2.kvo", std::vector<uint8_t>(64, 'x'));
    EXPECT_EXIT(
        {
            ResetRun();
            TheUi().echoErrors = true;
            ExtractSet("set.part1.kvo");
        },
        ::testing::ExitedWithCode(2), "The archive is either in unknown format or damaged");
}

}  // namespace
