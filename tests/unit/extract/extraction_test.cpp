// unit/extract/extraction_test.cpp - extraction of stored entries: names, selection, failures,
// the replace answers and the safety of output paths.
#include <algorithm>
#include <chrono>
#include <thread>

#include "interaction/run_state.h"
#include "extraction_fixture.h"

namespace {

using Names = std::vector<std::string>;

TEST_F(ExtractionTest, StoredFilesAndFoldersComeOutByteExact) {
    std::string big(300000, '\0');
    // Byte i is 7*i + i/512 cut to 8 bits, so bytes 0 and 256 are both 0 but byte 512 is 3585 mod
    // 256 = 1; the data does not repeat every 256 bytes.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7 + (i >> 9));
    // Mixes both separators (data/big.bin) and a folder whose parent has no entry of its own
    // (empty\inner), so parents must be made as needed.
    auto archive = ArchiveBuilder()
                       .Folder("docs")
                       .File("docs\\readme.txt", "hello\r\n")
                       .File("empty.bin", "")
                       .File("data/big.bin", big)
                       .Folder("empty\\inner")
                       .Finish();
    EXPECT_EQ(Extract(archive), 0);
    EXPECT_EQ(Read("docs/readme.txt"), "hello\r\n");
    EXPECT_EQ(Read("empty.bin"), "");
    // EXPECT_TRUE keeps a failure from printing both 300000-byte strings.
    EXPECT_TRUE(Read("data/big.bin") == big);
    EXPECT_TRUE(fs::is_directory(root / "dest/empty/inner"));
    EXPECT_TRUE(Errors().empty());
    // Progress lines name each entry as archived, with its backslash.
    Names announced = TheUi().Texts(LineKind::Normal);
    EXPECT_NE(std::find(announced.begin(), announced.end(), "Extracting docs\\readme.txt"), announced.end());
}

// Each archived name lands inside the destination under its safe form, or is refused; nothing is
// ever made beside the destination.
struct UnsafeName {
    const char* archived;
    bool utf8Name;         // the name field is UTF-8 (Unicode flag, no zero byte)
    const char* expected;  // path below dest/, or null when nothing may be written
};

class UnsafeNameTest : public ExtractionTest, public ::testing::WithParamInterface<UnsafeName> {};

TEST_P(UnsafeNameTest, LandsInsideTheDestinationOrNowhere) {
    const UnsafeName& c = GetParam();
    auto archive = ArchiveBuilder()
                       .File(c.archived, "payload", [&](FileHeaderFields& f) { f.unicodeName = c.utf8Name; })
                       .Finish();
    Extract(archive);
    // Tree lists dest itself and every folder on the way to the file; the search starts at index
    // 5, past the slash of "dest/", so dest/x/y.txt adds dest/x and then the file.
    Names expected = {"dest"};
    if (c.expected != nullptr) {
        std::string path = std::string("dest/") + c.expected;
        for (size_t slash = path.find('/', 5); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            expected.push_back(path.substr(0, slash));
        }
        expected.push_back(path);
        EXPECT_EQ(Read(c.expected), "payload");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(), expected);
}

// From these cases: '..' parts are dropped, a drive letter, a \\server\share prefix and a leading
// slash are removed, a name of only '..' writes nothing in either encoding, and a part starting
// with __kvo_ in any case is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeNameTest,
    ::testing::Values(UnsafeName{"..\\evil.txt", false, "evil.txt"},
                      UnsafeName{"a\\..\\..\\b.txt", false, "b.txt"},
                      UnsafeName{"dir/../../../c.txt", false, "c.txt"},
                      UnsafeName{"C:\\x\\y.txt", false, "x/y.txt"},
                      UnsafeName{"\\\\srv\\share\\x.txt", false, "x.txt"},
                      UnsafeName{"/abs.txt", false, "abs.txt"},
                      UnsafeName{"..", false, nullptr},
                      UnsafeName{"..", true, nullptr},
                      UnsafeName{"..\\..\\u.txt", true, "u.txt"},
                      UnsafeName{"__kvo_setup.tmp", false, nullptr},
                      UnsafeName{"dir\\__KVO_x", false, nullptr}));

// Refused names leave nothing extracted, which the run reports as exit code 1 with an empty
// destination.
TEST_F(ExtractionTest, OnlyReservedNamesExtractNothingAndWarn) {
    auto archive = ArchiveBuilder().File("__kvo_setup.tmp", "a").File("dir\\__KVO_x", "b").Finish();
    EXPECT_EQ(Extract(archive), 1);
    EXPECT_EQ(Tree(), Names{"dest"});
}

struct Failure {
    const char* title;
    // The table's captureless lambdas convert to this pointer; it edits only the first entry's
    // header.
    void (*tweak)(FileHeaderFields&);
    int exitCode;
    const char* message;  // the error line, or null for none
    // Whether dest/f.txt exists afterwards: a CRC failure removes the output, while an old stored
    // version keeps it.
    bool fileLeft;
};

class FailureTest : public ExtractionTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureTest, ReportsAndLeavesNoBrokenOutput) {
    const Failure& c = GetParam();
    // next.txt follows the altered entry, so each case also shows that the run goes on.
    auto archive = ArchiveBuilder().File("f.txt", "content", c.tweak).File("next.txt", "ok").Finish();
    EXPECT_EQ(Extract(archive), c.exitCode);
    Names errors = Errors();
    if (c.message != nullptr) {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.message);
    } else {
        EXPECT_TRUE(errors.empty());
    }
    EXPECT_EQ(fs::exists(root / "dest/f.txt"), c.fileLeft);
    EXPECT_EQ(Read("next.txt"), "ok");  // the next entry is still extracted
}

// A wrong CRC gives 3 and no file; method 0x33 with unpVersion 15 gives 1 and its error line;
// unpVersion 20 extracts normally; the old-version and continued-from-earlier-volume flags skip
// the entry silently with exit 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, FailureTest,
    ::testing::Values(
        Failure{"CrcMismatch", [](FileHeaderFields& f) { f.fileCrc ^= 1; }, 3, "CRC failed in f.txt", false},
        Failure{"UnknownMethod", [](FileHeaderFields& f) { f.method = 0x33, f.unpVersion = 15; }, 1,
                "Unknown method in f.txt", false},
        Failure{"OldStoredVersion", [](FileHeaderFields& f) { f.unpVersion = 20; }, 0, nullptr, true},
        Failure{"OldVersionEntry", [](FileHeaderFields& f) { f.flags |= FILE_OLD_VERSION; }, 0, nullptr, false},
        Failure{"ContinuedFromEarlierVolume", [](FileHeaderFields& f) { f.flags |= FILE_CONT_PREV; }, 0,
                nullptr, false}),
    [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.title); });

// The replace prompt's answers for a file that exists already.
struct ReplaceCase {
    const char* title;
    std::vector<ReplaceChoice> answers;
    std::vector<std::string> renames;
    std::string keptContent;     // of the existing dest/dir/a.txt afterwards
    const char* renamedPath;     // where the archived file went instead, or null
    int exitCode;                // 1 when nothing was extracted
    ReplacePolicy policy = ReplacePolicy::Ask;  // the run's policy, which may answer instead
};

class ReplaceTest : public ExtractionTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceTest, AnswerDecidesWhatIsWritten) {
    const ReplaceCase& c = GetParam();
    fs::create_directories(root / "dest/dir");
    FILE* existing = fopen((root / "dest/dir/a.txt").string().c_str(), "wb");
    fputs("old", existing);
    fclose(existing);
    // The scripted UI takes queued answers in order.
    for (ReplaceChoice answer : c.answers) TheUi().replaceAnswers.push_back(answer);
    for (const std::string& name : c.renames) TheUi().renameAnswers.push_back(name);
    auto archive = ArchiveBuilder().File("dir\\a.txt", "new").Finish();
    EXPECT_EQ(Extract(archive, c.policy), c.exitCode);
    EXPECT_EQ(Read("dir/a.txt"), c.keptContent);
    // One prompt per queued answer; the policy cases queue none, so they also show ReplaceAll and
    // SkipExisting deciding without a prompt.
    EXPECT_EQ(TheUi().replacePrompts.size(), c.answers.size());
    if (c.renamedPath != nullptr) {
        EXPECT_EQ(Read(c.renamedPath), "new");
    }
    EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReplaceTest,
    ::testing::Values(ReplaceCase{"Yes", {ReplaceChoice::Yes}, {}, "new", nullptr, 0},
                      ReplaceCase{"No", {ReplaceChoice::No}, {}, "old", nullptr, 1},
                      ReplaceCase{"RenameInPlace", {ReplaceChoice::Rename}, {"b.txt"}, "old", "dir/b.txt", 0},
                      ReplaceCase{"RenameIntoOtherFolder", {ReplaceChoice::Rename}, {"other\\c.txt"}, "old",
                                  "other/c.txt", 0},
                      ReplaceCase{"RenameCannotLeave", {ReplaceChoice::Rename}, {"..\\..\\up.txt"}, "old",
                                  "dir/up.txt", 0},
                      ReplaceCase{"PolicyReplaceAll", {}, {}, "new", nullptr, 0, ReplacePolicy::ReplaceAll},
                      ReplaceCase{"PolicySkipExisting", {}, {}, "old", nullptr, 1,
                                  ReplacePolicy::SkipExisting}),
    [](const ::testing::TestParamInfo<ReplaceCase>& param) { return std::string(param.param.title); });

TEST_F(ExtractionTest, YesToAllIsAskedOnceAndReplacesReadOnlyFiles) {
    for (const char* name : {"a.txt", "b.txt"}) {
        FILE* existing = fopen((root / "dest" / name).string().c_str(), "wb");
        fputs("old", existing);
        fclose(existing);
        // Write bits are removed for everyone, so each replace must overcome a read-only file; the
        // one YesToAll answer also covers b.txt.
        fs::permissions(root / "dest" / name, fs::perms::owner_write | fs::perms::group_write |
                                                  fs::perms::others_write, fs::perm_options::remove);
    }
    TheUi().replaceAnswers.push_back(ReplaceChoice::YesToAll);
    auto archive = ArchiveBuilder().File("a.txt", "new a").File("b.txt", "new b").Finish();
    EXPECT_EQ(Extract(archive), 0);
    EXPECT_EQ(Read("a.txt"), "new a");
    EXPECT_EQ(Read("b.txt"), "new b");
    EXPECT_EQ(TheUi().replacePrompts.size(), 1u);
}

// A name longer than the rename field must still be asked about, and replaced, as a whole:
// a cut copy would name another file and clear that file's attributes.
TEST_F(ExtractionTest, ReplacePromptGetsTheWholeOfALongName) {
    // The archived name is 70 + 1 + 44 = 115 characters.
    std::string folder(70, 'f');
    std::string leaf = std::string(40, 'n') + ".txt";
    fs::create_directories(root / "dest" / folder);
    FILE* existing = fopen((root / "dest" / folder / leaf).string().c_str(), "wb");
    fputs("old", existing);
    fclose(existing);
    // Without its owner write bit, the file can only be replaced once the attributes of this exact
    // name are cleared.
    fs::permissions(root / "dest" / folder / leaf, fs::perms::owner_write, fs::perm_options::remove);
    TheUi().replaceAnswers.push_back(ReplaceChoice::Yes);
    auto archive = ArchiveBuilder().File(folder + "\\" + leaf, "new").Finish();
    EXPECT_EQ(Extract(archive), 0);
    EXPECT_EQ(Read(fs::path(folder) / leaf), "new");
    ASSERT_EQ(TheUi().replacePrompts.size(), 1u);
    // The prompt shows the archived name whole, backslash included.
    EXPECT_EQ(TheUi().replacePrompts[0], folder + "\\" + leaf);
}

TEST_F(ExtractionTest, CancelAtTheReplacePromptEndsTheRunWith255) {
    // An empty existing a.txt is enough to raise the replace prompt.
    FILE* existing = fopen((root / "dest/a.txt").string().c_str(), "wb");
    fclose(existing);
    auto archive = ArchiveBuilder().File("a.txt", "new").Finish();
    // Cancel ends the process with code 255, so the extraction runs in a death-test child.
    EXPECT_EXIT(
        {
            TheUi().replaceAnswers.push_back(ReplaceChoice::Cancel);
            Extract(archive);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(ExtractionTest, CancelDuringAWriteLeavesNoPartialFile) {
    std::string big(3 << 20, 'z');
    auto archive = ArchiveBuilder().File("big.bin", big).Finish();
    // Should Extract return, the child exits 0, which fails the expected code 255.
    EXPECT_EXIT(
        {
            // Cancel is pressed once the copy has begun; the poll notices it past its grace time.
            static int pumps = 0;
            TheUi().onPump = [] {
                // The counter is static because the lambda captures nothing; from the second pump
                // on, the stop is requested, and each sleep lets time pass between polls.
                if (++pumps >= 2) g_run.stopState = STOP_REQUESTED;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            };
            Extract(archive);
            fprintf(stderr, "not cancelled");
            exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    // Checked in the parent after the child has exited: the cancelled copy must have removed its
    // partial file.
    EXPECT_FALSE(fs::exists(root / "dest/big.bin"));
}

// A file named docs blocks the folder; Yes replaces it with the folder, and the next entry is
// written inside.
TEST_F(ExtractionTest, FolderNameTakenByAFileAsksAndReplacesOnYes) {
    FILE* existing = fopen((root / "dest/docs").string().c_str(), "wb");
    fclose(existing);
    TheUi().replaceAnswers.push_back(ReplaceChoice::Yes);
    auto archive = ArchiveBuilder().Folder("docs").File("docs\\a.txt", "a").Finish();
    EXPECT_EQ(Extract(archive), 0);
    EXPECT_EQ(Read("docs/a.txt"), "a");
}

TEST_F(ExtractionTest, FolderNameTakenByAFileKeptOnNoIsAnError) {
    FILE* existing = fopen((root / "dest/docs").string().c_str(), "wb");
    fclose(existing);
    TheUi().replaceAnswers.push_back(ReplaceChoice::No);
    auto archive = ArchiveBuilder().Folder("docs").Finish();
    // Keeping the file means the folder cannot be made: exit 9 with its one error line.
    EXPECT_EQ(Extract(archive), 9);
    EXPECT_EQ(Errors(), Names{"Cannot create folder docs"});
}

TEST_F(ExtractionTest, SolidArchiveGoesOnAfterAnEntryThatCannotBeCreated) {
    // "b" is a folder already, so the file b cannot be made; the entries after it still come out.
    fs::create_directories(root / "dest/b");
    // The Yes answers the prompt about the existing b, yet a file still cannot take that folder's
    // place.
    TheUi().replaceAnswers.push_back(ReplaceChoice::Yes);
    auto archive = ArchiveBuilder(ARC_IS_SOLID).File("a", "1").File("b", "2").File("c", "3").Finish();
    // Exit 9 for the one failed create, while the solid run goes on through b to c.
    EXPECT_EQ(Extract(archive), 9);
    EXPECT_EQ(Read("a"), "1");
    EXPECT_EQ(Read("c"), "3");
    EXPECT_EQ(Errors(), Names{"Cannot create b"});
}

TEST_F(ExtractionTest, NoFileIsTakenAfterAnAuthenticityBlock) {
    // The sub-block named AV stops the entries: after.txt is never taken, and the run still ends
    // with 0.
    auto archive = ArchiveBuilder().File("before.txt", "1").SubBlock("AV").File("after.txt", "2").Finish();
    EXPECT_EQ(Extract(archive), 0);
    EXPECT_EQ(Tree(), (Names{"dest", "dest/before.txt"}));
}

TEST_F(ExtractionTest, CancelledPasswordPromptEndsTheArchiveWithWrongPassword) {
    auto archive = ArchiveBuilder()
                       .File("secret.txt", "s", [](FileHeaderFields& f) { f.flags |= FILE_ENCRYPTED; })
                       .File("plain.txt", "p")
                       .Finish();
    // No password answer is queued, so the prompt counts as cancelled and plain.txt after it is
    // never reached.
    EXPECT_EQ(Extract(archive), 1);  // nothing extracted
    EXPECT_EQ(TheUi().passwordPrompts, Names{"secret.txt"});
    EXPECT_EQ(Errors(), Names{"Wrong password for secret.txt"});
    EXPECT_EQ(g_run.errorCount, 2);  // the report counts twice
    EXPECT_EQ(Tree(), Names{"dest"});
}

TEST_F(ExtractionTest, EmptyPasswordEndsTheArchiveWithAWarningAfterExtractedFiles) {
    auto archive = ArchiveBuilder()
                       .File("plain.txt", "p")
                       .File("secret.txt", "s", [](FileHeaderFields& f) { f.flags |= FILE_ENCRYPTED; })
                       .File("after.txt", "a")
                       .Finish();
    // An empty password is rejected the same way: plain.txt before it stays, and after.txt is
    // never taken.
    TheUi().passwordAnswers.push_back(std::string());
    EXPECT_EQ(Extract(archive), 1);
    EXPECT_EQ(Errors(), Names{"Wrong password for secret.txt"});
    EXPECT_EQ(Tree(), (Names{"dest", "dest/plain.txt"}));
}

TEST_F(ExtractionTest, ArchiveThatGoesOnInAnotherVolumeEndsWithAWarning) {
    // The end block's flag promises another volume that is not there; what came before is kept,
    // with exit 1.
    auto archive = ArchiveBuilder().File("first.txt", "1").Finish(END_MORE_VOLUMES);
    EXPECT_EQ(Extract(archive), 1);
    EXPECT_EQ(Read("first.txt"), "1");
}

TEST_F(ExtractionTest, MissingArchiveIsAnOpenFailure) {
    // Calls RunExtraction directly, since Extract would first write the archive; the missing file
    // gives exit 6.
    RunExtraction((root / "absent.kvo").string().c_str(), nullptr, ReplacePolicy::Ask);
    EXPECT_EQ(static_cast<int>(g_errorReport.exitCode), 6);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Cannot open"), std::string::npos);
}

}  // namespace
