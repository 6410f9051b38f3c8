// unit/cli/kvo_test_results_test.cpp - what `kvo t` shows and returns for good, damaged,
// encrypted, cut and unreadable archives: every line, the exit code and the --json entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/extract/extraction_fixture.h"
#include "unit/platform/temp_folder.h"

namespace {

// The temporary folder and the path of a.kvo inside it, handed to each case's prepare function.
struct Scene {
    fs::path root;
    std::string archive;
};

// One row of the parameterised test; exitCode is expected from both the plain and the --json run,
// and an empty jsonTail means the JSON output is not compared.
struct TestCase {
    const char* title;
    // Makes the archive (and whatever else the case needs) and returns the arguments after "t".
    std::function<std::vector<std::string>(const Scene&)> prepare;
    int exitCode;
    // Every line in order, error lines marked "! ", `/` standing for the separator the console
    // shows.
    std::vector<std::string> lines;
    // The "entries" array and what follows it in the --json document.
    std::string jsonTail;
};

// Lets gtest print only the case title for a failing parameter instead of the raw bytes of the
// struct.
void PrintTo(const TestCase& c, std::ostream* out) {
    *out << c.title;
}

// Three files of 3000, 37 and 0 bytes; these sizes are the ones every expected "size" field in the
// JSON tails repeats.
void MakeTree(const fs::path& root) {
    WriteFile(root / "app" / "readme.txt", std::string(3000, 'r'));
    WriteFile(root / "app" / "sub" / "odd.bin", std::string(37, '\x02'));
    WriteFile(root / "app" / "empty.txt", "");
}

// Writes the tree again and adds it as "a -y <options> <archive> <root>/app", so every stored name
// begins with "app/"; returns kvo's exit code.
int Add(const Scene& scene, std::vector<std::string> options) {
    MakeTree(scene.root);
    std::vector<std::string> args = {"a", "-y"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(scene.archive);
    args.push_back((scene.root / "app").u8string());
    return Kvo(args);
}

// XORs the byte `fromEnd` positions before the end of the file, so on a 1000-byte archive fromEnd
// 10 changes index 990; the file keeps its length.
void FlipByteBeforeEnd(const std::string& archive, size_t fromEnd) {
    std::string bytes = ReadFile(archive);
    bytes[bytes.size() - fromEnd] ^= 0x20;
    WriteFile(archive, bytes);
}

// Reads the lines the scripted UI recorded during the last run and puts "! " before error lines,
// the same form TestCase::lines uses.
std::vector<std::string> ShownLines() {
    std::vector<std::string> shown;
    for (const RecordedLine& line : TheUi().lines)
        shown.push_back((line.kind == LineKind::Error ? "! " : "") + Shown(line.text));
    return shown;
}

const TestCase kCases[] = {
    {"AllGood",
     [](const Scene& s) {
         EXPECT_EQ(Add(s, {"-m3"}), 0);
         return std::vector<std::string>{s.archive};
     },
     0,
     {"Testing app/empty.txt  OK", "Testing app/readme.txt  OK", "Testing app/sub/odd.bin  OK",
      "All OK (3 files)"},
     R"("entries": [
  {"name": "app/empty.txt", "size": 0, "result": "ok"},
  {"name": "app/readme.txt", "size": 3000, "result": "ok"},
  {"name": "app/sub/odd.bin", "size": 37, "result": "ok"}],
 "ok": true, "exitCode": 0}
)"},
    {"DamagedData",
     [](const Scene& s) {
         EXPECT_EQ(Add(s, {"-m0"}), 0);
         FlipByteBeforeEnd(s.archive, 10);  // inside odd.bin, the last file
         return std::vector<std::string>{s.archive};
     },
     3,
     {"Testing app/empty.txt  OK", "Testing app/readme.txt  OK", "! CRC failed in app/sub/odd.bin"},
     R"("entries": [
  {"name": "app/empty.txt", "size": 0, "result": "ok"},
  {"name": "app/readme.txt", "size": 3000, "result": "ok"},
  {"name": "app/sub/odd.bin", "size": 37, "result": "damaged"}],
 "ok": false, "exitCode": 3}
)"},
    {"DamagedSolidStream",
     [](const Scene& s) {
         // In a solid -m3 archive the changed byte still fails only odd.bin: the two earlier files
         // decode and check before the damage is reached.
         EXPECT_EQ(Add(s, {"-m3", "-s"}), 0);
         FlipByteBeforeEnd(s.archive, 12);
         return std::vector<std::string>{s.archive};
     },
     3,
     {"Testing app/empty.txt  OK", "Testing app/readme.txt  OK", "! CRC failed in app/sub/odd.bin"},
     R"("entries": [
  {"name": "app/empty.txt", "size": 0, "result": "ok"},
  {"name": "app/readme.txt", "size": 3000, "result": "ok"},
  {"name": "app/sub/odd.bin", "size": 37, "result": "damaged"}],
 "ok": false, "exitCode": 3}
)"},
    {"WrongPassword",
     [](const Scene& s) {
         EXPECT_EQ(Add(s, {"-m3", "-psecret"}), 0);
         // "-pSecret" differs from the real password only in case, so decryption runs with the
         // wrong key and both files with data fail their CRC, while the empty file still passes.
         return std::vector<std::string>{"-pSecret", s.archive};
     },
     3,
     {"Testing app/empty.txt  OK",
      "! CRC failed in the encrypted file app/readme.txt (wrong password ?)",
      "! CRC failed in the encrypted file app/sub/odd.bin (wrong password ?)"},
     R"("entries": [
  {"name": "app/empty.txt", "size": 0, "result": "ok"},
  {"name": "app/readme.txt", "size": 3000, "result": "damaged"},
  {"name": "app/sub/odd.bin", "size": 37, "result": "damaged"}],
 "ok": false, "exitCode": 3}
)"},
    {"PasswordNotGiven",
     [](const Scene& s) {
         EXPECT_EQ(Add(s, {"-m3", "-psecret"}), 0);
         // With no -p, testing stops at the first encrypted file with exit code 255, so odd.bin is
         // neither tested nor listed.
         return std::vector<std::string>{s.archive};
     },
     255,
     {"Testing app/empty.txt  OK", "! Wrong password for app/readme.txt"},
     R"("entries": [
  {"name": "app/empty.txt", "size": 0, "result": "ok"},
  {"name": "app/readme.txt", "size": 3000, "result": "no password"}],
 "ok": false, "exitCode": 255}
)"},
    {"RightPasswordForEncryptedHeaders",
     [](const Scene& s) {
         // The archive is written with -hpsecret and tested with the right password, so the result
         // must match the AllGood case exactly.
         EXPECT_EQ(Add(s, {"-m3", "-hpsecret"}), 0);
         return std::vector<std::string>{"-psecret", s.archive};
     },
     0,
     {"Testing app/empty.txt  OK", "Testing app/readme.txt  OK", "Testing app/sub/odd.bin  OK",
      "All OK (3 files)"},
     R"("entries": [
  {"name": "app/empty.txt", "size": 0, "result": "ok"},
  {"name": "app/readme.txt", "size": 3000, "result": "ok"},
  {"name": "app/sub/odd.bin", "size": 37, "result": "ok"}],
 "ok": true, "exitCode": 0}
)"},
    {"WrongPasswordForEncryptedHeaders",
     [](const Scene& s) {
         EXPECT_EQ(Add(s, {"-m3", "-hpsecret"}), 0);
         // With encrypted headers and a wrong password no entry can be read: the single error
         // names the archive itself, and the empty jsonTail skips the JSON check.
         return std::vector<std::string>{"-pwrong", s.archive};
     },
     3,
     {"! CRC failed in the encrypted file ARCHIVE (wrong password ?)"},
     ""},
    {"ThroughASetOfVolumes",
     [](const Scene& s) {
         WriteFile(s.root / "data.txt", std::string(6000, 'd'));
         WriteFile(s.root / "tail.txt", "tail");
         // Stored with -m0, 6000 + 4 bytes split into volumes of 2500 bytes give m.part1.kvo,
         // m.part2.kvo and m.part3.kvo; testing starts at part1 and reports each later volume as
         // it opens it.
         EXPECT_EQ(Kvo({"a", "-m0", "-v", "2500", (s.root / "m.kvo").u8string(),
                        (s.root / "data.txt").u8string(), (s.root / "tail.txt").u8string()}),
                   0);
         return std::vector<std::string>{(s.root / "m.part1.kvo").u8string()};
     },
     0,
     {"Extracting from m.part2.kvo", "Extracting from m.part3.kvo", "Testing data.txt  OK",
      "Testing tail.txt  OK", "All OK (2 files)"},
     R"("entries": [
  {"name": "data.txt", "size": 6000, "result": "ok"},
  {"name": "tail.txt", "size": 4, "result": "ok"}],
 "ok": true, "exitCode": 0}
)"},
    {"VolumeMissing",
     [](const Scene& s) {
         WriteFile(s.root / "data.txt", std::string(6000, 'd'));
         WriteFile(s.root / "tail.txt", "tail");
         EXPECT_EQ(Kvo({"a", "-m0", "-v", "2500", (s.root / "m.kvo").u8string(),
                        (s.root / "data.txt").u8string(), (s.root / "tail.txt").u8string()}),
                   0);
         // Removing the middle volume cuts data.txt short: the volume error comes first, then its
         // CRC failure, and tail.txt is never reached.
         fs::remove(s.root / "m.part2.kvo");
         return std::vector<std::string>{(s.root / "m.part1.kvo").u8string()};
     },
     3,
     {"! The required volume is absent", "! CRC failed in data.txt"},
     R"("entries": [
  {"name": "data.txt", "size": 6000, "result": "volume missing"}],
 "ok": false, "exitCode": 3}
)"},
    {"UnknownMethod",
     [](const Scene& s) {
         // The builder writes the headers directly, so old.txt can carry a method value kvo does
         // not unpack; that file fails with exit code 1 while testing still goes on to next.txt.
         const std::vector<uint8_t> bytes =
             ArchiveBuilder()
                 .File("old.txt", "content",
                       [](FileHeaderFields& f) { f.method = 0x33, f.unpVersion = 15; })
                 .File("next.txt", "ok")
                 .Finish();
         WriteFile(s.archive, std::string(bytes.begin(), bytes.end()));
         return std::vector<std::string>{s.archive};
     },
     1,
     {"! Unknown method in old.txt", "Testing next.txt  OK"},
     R"("entries": [
  {"name": "old.txt", "size": 7, "result": "unknown method"},
  {"name": "next.txt", "size": 2, "result": "ok"}],
 "ok": false, "exitCode": 1}
)"},
    {"FoldersOnly",
     [](const Scene& s) {
         // An archive holding only folders tests no files yet succeeds, with an empty entries
         // array.
         fs::create_directories(s.root / "void" / "inner");
         EXPECT_EQ(Kvo({"a", "-m0", s.archive, (s.root / "void").u8string()}), 0);
         return std::vector<std::string>{s.archive};
     },
     0,
     {"All OK (0 files)"},
     R"("entries": [],
 "ok": true, "exitCode": 0}
)"},
};

class KvoTestResults : public ::testing::TestWithParam<TestCase> {};

// Each case is run twice on the same archive, once for the recorded lines and once with --json;
// prepare is called only once, before the first run.
TEST_P(KvoTestResults, LinesExitCodeAndJson) {
    const TestCase& c = GetParam();
    TempFolder folder;
    const Scene scene{fs::path(folder.Root()), (fs::path(folder.Root()) / "a.kvo").u8string()};
    std::vector<std::string> args = {"t"};
    const std::vector<std::string> rest = c.prepare(scene);
    args.insert(args.end(), rest.begin(), rest.end());

    EXPECT_EQ(Kvo(args), c.exitCode);
    // '/' in the expected lines becomes the console's separator, and the 7-character placeholder
    // ARCHIVE becomes the real archive path.
    std::vector<std::string> expected = c.lines;
    for (std::string& line : expected) {
        for (char& at : line) {
            if (at == '/') at = ShownPathSeparator();
        }
        const size_t at = line.find("ARCHIVE");
        if (at != std::string::npos) line.replace(at, 7, scene.archive);
    }
    EXPECT_EQ(ShownLines(), expected);

    // --json is put right after the command letter, before any password option and the archive.
    args.insert(args.begin() + 1, "--json");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kvo(args), c.exitCode);
    const std::string json = testing::internal::GetCapturedStdout();
    // The exit code is still checked above; only the document itself is skipped here.
    if (c.jsonTail.empty()) return;  // no document when the archive cannot be read
    // Only the text from "entries" to the end is compared, so whatever the document holds before
    // that key is not checked.
    const size_t entries = json.find("\"entries\"");
    ASSERT_NE(entries, std::string::npos) << json;
    EXPECT_EQ(json.substr(entries), c.jsonTail);
}

// The case titles become the test names, for example
// Archives/KvoTestResults.LinesExitCodeAndJson/AllGood.
INSTANTIATE_TEST_SUITE_P(Archives, KvoTestResults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TestCase>& param) {
                             return std::string(param.param.title);
                         });

}  // namespace
