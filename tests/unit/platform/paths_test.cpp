// unit/platform/paths_test.cpp - splitting paths, keeping archived paths inside the destination,
// volume names and creatable names.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Copies each character as one code unit; the cases are ASCII, so narrow and wide forms hold the
// same text.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

TEST(Paths, NamePartAndFolderPart) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir\\"},
        {"C:file", "file", "C:"},
        {"file", "file", ""},
        {"dir/", "", "dir/"},
        {"a/b\\c", "c", "a/b\\"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // NamePart returns the text after the last backslash, slash or drive colon, and
        // CopyFolderPart copies everything before it, separator included; "dir/" thus has an empty
        // name.
        EXPECT_STREQ(NamePart(c.path), c.name) << c.path;
        EXPECT_EQ(std::u16string(NamePart(Widen(c.path).c_str())), Widen(c.name)) << c.path;
        char folder[PATH_LIMIT];
        CopyFolderPart(c.path, folder);
        EXPECT_STREQ(folder, c.folder) << c.path;
    }
}

TEST(Paths, CutNamePartKeepsRootSeparators) {
    const char* cases[][2] = {
        {"C:\\dir\\x", "C:\\dir"}, {"C:\\x", "C:\\"}, {"C:x", "C:"}, {"a\\x", "a"}, {"\\x", "\\"}, {"x", ""},
    };
    for (auto& c : cases) {
        char path[PATH_LIMIT];
        TextCopy(path, c[0]);
        // CutNamePart drops the last component and its separator, except a separator that forms
        // the root: "C:\\x" keeps "C:\\" and "\\x" keeps "\\".
        CutNamePart(path);
        EXPECT_STREQ(path, c[1]) << c[0];
    }
}

TEST(Paths, Extensions) {
    EXPECT_STREQ(ExtensionDot("a.b\\name.tar.gz"), ".gz");
    // Only the last component is searched, so the dot in the folder name "dir.x" does not count,
    // while ".profile" is all extension.
    EXPECT_EQ(ExtensionDot("dir.x\\name"), nullptr);
    EXPECT_STREQ(ExtensionDot(".profile"), ".profile");
    EXPECT_TRUE(HasExtension("SETUP.EXE", "exe"));
    EXPECT_FALSE(HasExtension("setup.exe2", "exe"));
    EXPECT_TRUE(HasWildcards("a*", nullptr));
    EXPECT_FALSE(HasWildcards("a*", u"plain"));  // the wide name decides when it is given
    EXPECT_TRUE(HasWildcards("plain", u"a?"));
    EXPECT_STREQ(LastCharOf("abc"), "c");
    EXPECT_STREQ(LastCharOf(""), "");
}

// Each archived path and what may be created from it, in both the narrow and the wide form.
TEST(StripUnsafePrefix, NothingLeavesTheDestination) {
    // A parent step is dropped with everything before it, as "a\\b\\..\\c" giving "c" shows,
    // except a final one after a name, as in "a\\..", which names only the destination.
    const char* cases[][2] = {
        {"dir\\f", "dir\\f"},
        {"C:\\dir\\f", "dir\\f"},
        {"C:dir", "dir"},
        {"\\\\srv\\share\\dir\\f", "dir\\f"},
        {"\\\\srv", "srv"},            // no share: the backslashes go as a separator run
        {"/dir/f", "dir/f"},
        {"a\\..\\..\\b", "b"},
        {"a\\b\\..\\c", "c"},
        {"..\\..\\x", "x"},
        {"a/../b", "b"},
        {"a\\../b", "b"},              // mixed separators
        {"..", ""},
        {"../..", ""},
        {"a\\..", "a\\.."},            // names the destination itself, nothing above it
        {"..x", "..x"},
        {"...\\x", "x"},
        {"x\\.. \\y", "y"},            // Windows drops the trailing space: a parent step
        {".. ", ""},
        {"C:\\C:\\..\\\\srv\\s\\f", "srv\\s\\f"},
        {"C:..\\C:..\\x", "x"},        // drive and dots alternate until nothing changes
        {"\\\\?\\C:\\x", "x"},
        {"\\\\.\\pipe\\x", "x"},
        {"a:\\\\srv\\share\\x", "x"},
        {".\\x", "x"},
        {"", ""},
    };
    for (auto& c : cases) {
        char out[PATH_LIMIT];
        EXPECT_STREQ(StripUnsafePrefix(c[0], out), c[1]) << c[0];
        EXPECT_STREQ(out, c[1]) << c[0];
        WideChar wideOut[PATH_LIMIT];
        std::u16string wide = Widen(c[0]);
        EXPECT_EQ(std::u16string(StripUnsafePrefix(wide.c_str(), wideOut)), Widen(c[1])) << c[0];
        EXPECT_EQ(std::u16string(wideOut), Widen(c[1])) << c[0];
        // What is left never starts a parent step, a drive or a root.
        std::string left = c[1];
        EXPECT_FALSE(left.size() >= 2 && left[1] == ':') << c[0];
        EXPECT_FALSE(!left.empty() && IsSlash(left[0])) << c[0];
    }
    EXPECT_EQ(StripUnsafePrefix("x", nullptr), std::string("x"));
}

TEST(StripUnsafePrefix, CopiesAtMostOneBufferFull) {
    std::string longPath(3000, 'a');
    char out[PATH_LIMIT];
    StripUnsafePrefix(longPath.c_str(), out);
    // 3000 characters are cut to PATH_LIMIT - 1 and a terminator, so the copy stays inside out.
    EXPECT_EQ(TextLength(out), static_cast<size_t>(PATH_LIMIT - 1));
}

TEST(StripUnsafePrefix, ScansBytesEvenInATwoByteCodePage) {
    // The lead-byte table is global, so it is saved here and restored at the end; the EXPECTs
    // between do not abort, so the restore runs.
    LeadByteTable saved = leadByteTable;
    for (int c = 0; c < 256; c++) leadByteTable.isLead[c] = c >= 0x81 && c <= 0x9F;
    leadByteTable.isMultiByte = true;
    // The trail byte 0x5C is a backslash to the path splitters only when scanning byte-wise.
    EXPECT_STREQ(NamePart("dir\\a\x81\\b"), "a\x81\\b");
    EXPECT_STREQ(ExtensionDot("x.y\\a\x81\\b"), nullptr);
    EXPECT_STREQ(StripUnsafePrefix("a\x81\\..\\b", nullptr), "b");
    leadByteTable = saved;
}

TEST(VolumeNames, OldNumberingCountsInTheExtension) {
    const char* cases[][2] = {
        {"arc.kvo", "arc.k00"}, {"arc.k09", "arc.k10"}, {"arc.k99", "arc.l00"}, {"arc.999", "arc.A00"},
        {"arc.exe", "arc.k00"}, {"ARC.SFX", "ARC.k00"}, {"arc", "arc.k00"},     {"arc.", "arc.k00"},
        {"arc.x", "arc.x00"},   {"d.x\\arc", "d.x\\arc.k00"},
    };
    for (auto& c : cases) {
        char name[PATH_LIMIT];
        TextCopy(name, c[0]);
        // Old numbering turns an extension without digits into k00 and counts the last two digits,
        // carrying into the first character: k99 becomes l00 and 999 becomes A00.
        EXPECT_TRUE(AdvanceVolumeName(name, true));
        EXPECT_STREQ(name, c[1]) << c[0];
    }
}

TEST(VolumeNames, NewNumberingCountsTheVolumeNumber) {
    const char* cases[][2] = {
        {"arc.part09.kvo", "arc.part10.kvo"}, {"arc.part1.sfx", "arc.part2.kvo"},
        {"setup.part1.exe", "setup.part2.kvo"}, {"name.part9.kvo", "name.part10.kvo"},
        {"name.part99.kvo", "name.part100.kvo"}, {"setup.part1of3.kvo", "setup.part2of3.kvo"},
        {"vol1x2.kvo", "vol1x3.kvo"},           {"a.kvo", "b.kvo"},
        {"9.kvo", "10.kvo"},
    };
    for (auto& c : cases) {
        char name[PATH_LIMIT];
        TextCopy(name, c[0]);
        // The number before the last extension goes up, widening when it overflows (part9 to
        // part10), and the result ends in .kvo; a name without digits has its last character
        // counted up.
        EXPECT_TRUE(AdvanceVolumeName(name, false));
        EXPECT_STREQ(name, c[1]) << c[0];
    }
    char part[] = "setup.part07.kvo";
    EXPECT_EQ(*VolumeDigitPos(part), '7');
}

TEST(VolumeNames, ANameThatWouldOverflowStaysAsItWas) {
    char name[PATH_LIMIT];
    std::string full(PATH_LIMIT - 1, 'a');
    TextCopy(name, full.c_str());
    // A buffer of PATH_LIMIT - 1 characters has no room for the new extension, so the call fails
    // and leaves the name untouched.
    EXPECT_FALSE(AdvanceVolumeName(name, true));  // ".kvo" no longer fits
    EXPECT_EQ(std::string(name), full);
    std::string nines = std::string(PATH_LIMIT - 5, 'v') + "9.kvo";
    // The substr keeps exactly PATH_LIMIT - 1 characters ending in "9.kvo", so turning 9 into 10
    // needs one more than fits.
    nines = nines.substr(nines.size() - (PATH_LIMIT - 1));
    TextCopy(name, nines.c_str());
    EXPECT_FALSE(AdvanceVolumeName(name, false));  // the inserted digit no longer fits
    EXPECT_EQ(std::string(name), nines);
}

TEST(CreatableNames, RejectAndRepair) {
    struct Case {
        const char* name;
        bool creatable;
        const char* repaired;
    };
    const Case cases[] = {
        {"C:x", true, "C:x"},        {"a:b:c", false, "a:b_c"},   {"ab:c?d", false, "ab_c_d"},
        {"C:x*", false, "C:x_"},     {"a\tb", false, "a_b"},      {"", false, ""},
        {"a<b>c|d\"e", false, "a_b_c_d_e"}, {"dir\\file.txt", true, "dir\\file.txt"},
    };
    for (const Case& c : cases) {
        // A colon passes in second place after a letter, as in "C:x"; other colons, wildcards,
        // tabs, quotes, angle brackets and bars are refused and repaired to underscores.
        EXPECT_EQ(IsCreatableName(c.name), c.creatable) << c.name;
        char name[PATH_LIMIT];
        TextCopy(name, c.name);
        ReplaceBadNameChars(name);
        EXPECT_STREQ(name, c.repaired) << c.name;
        // An empty name is not creatable and repair leaves it empty, so it is kept out of the
        // recheck.
        if (c.name[0] != 0) {
            EXPECT_TRUE(IsCreatableName(name)) << c.name;
        }
    }
}

TEST(Paths, RootsAndSlashes) {
    const char* cases[][2] = {
        {"d:\\dir", "d:\\"}, {"\\\\srv\\share\\dir", "\\\\srv\\share\\"}, {"\\\\srv\\share", "\\\\srv\\share"},
        {"\\\\srv", ""},     {"dir\\x", ""},                              {"1:\\x", ""},
    };
    for (auto& c : cases) {
        // Filling root with "garbage" shows that CopyRootPart writes the empty string when there
        // is no root rather than leaving the buffer as it was.
        char root[PATH_LIMIT] = "garbage";
        // A drive root or a full share keeps a trailing backslash only when the input had one; a
        // server without a share, a relative name and a digit before the colon give no root.
        CopyRootPart(c[0], root);
        EXPECT_STREQ(root, c[1]) << c[0];
    }
    EXPECT_TRUE(StartsWithDriveLetter("c:"));
    EXPECT_FALSE(StartsWithDriveLetter(""));
    char path[] = "a/b\\c/";
    ForwardToBackSlashes(path);
    EXPECT_STREQ(path, "a\\b\\c\\");
}
