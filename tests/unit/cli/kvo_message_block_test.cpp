// unit/cli/kvo_message_block_test.cpp - kvo lang-template and kvo a --sfx --lang: the template
// covers every text of the module, and the block lands between the module and the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/format.h"
#include "cli/commands/dialog_texts.h"
#include "interaction/string_table.h"
#include "ui/message_catalog.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs kvo lang-template with stdout captured and returns the printed block; layoutEntries adds
// --dialogs, which adds the scale and layout entries such as 3478d231.
std::string Template(bool layoutEntries) {
    std::vector<std::string> args = {"lang-template"};
    if (layoutEntries) args.push_back("--dialogs");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kvo(args), 0);
    return testing::internal::GetCapturedStdout();
}

// A catalog loaded from a file holding block after some filler.
struct FileCatalog {
    // The 300 bytes of x before the block mean the reader must find the marker past the start of
    // the file, as it must after a module.
    FileCatalog(const TempFolder& folder, const std::string& block) {
        const fs::path file = fs::path(folder.Root()) / "block.exe";
        WriteFile(file, std::string(300, 'x') + block);
        ReadMessageBlock(catalog, folder.Name("block.exe").c_str());
    }
    // The catalog read in the constructor is released with the object.
    ~FileCatalog() { ReleaseCatalog(catalog); }
    std::string Translated(const char* text, const char* context, TextKind kind) const {
        // Translate fills a buffer of WINDOW_TEXT_BYTES; the string returned runs up to its first
        // NUL.
        char out[WINDOW_TEXT_BYTES];
        Translate(catalog, text, out, sizeof out, context, kind);
        return out;
    }
    MessageCatalog catalog = {};
};

// The block with each entry's translation changed by edit; other lines stay.
template <typename Edit>
std::string EditEntries(const std::string& block, Edit edit) {
    std::istringstream lines(block);
    std::string line, out;
    while (std::getline(lines, line)) {
        // An entry is an 8-character key, =" at offsets 8 and 9, and a closing quote, so 11
        // characters is an empty translation; for 28968711="Close" (16 characters) the key is
        // characters 0 to 7 and the text starts at 10 and is 16-11=5 long. Lines starting with #
        // fail the =" check and pass unchanged.
        if (line.size() >= 11 && line.compare(8, 2, "=\"") == 0 && line.back() == '"')
            line = line.substr(0, 10) + edit(line.substr(0, 8), line.substr(10, line.size() - 11)) +
                   '"';
        // Every line gets a \n, so the result ends in one even when the input's last line had
        // none.
        out += line + "\n";
    }
    return out;
}

// One text of the module: context is the dialog name for dialog texts and null for the string
// table.
struct ModuleText {
    const char* text;
    const char* context;
    TextKind kind;
};

std::vector<ModuleText> EveryModuleText() {
    std::vector<ModuleText> texts;
// KVO_STRING_TABLE invokes the macro once per string; only its text is kept, and the name and id
// are dropped.
#define KVO_TEST_STRING(name, id, text) texts.push_back({text, nullptr, TextKind::String});
    KVO_STRING_TABLE(KVO_TEST_STRING)
#undef KVO_TEST_STRING
    for (size_t i = 0; i < DIALOG_TEXT_COUNT; i++)
        texts.push_back({DIALOG_TEXTS[i].text, DIALOG_TEXTS[i].dialog, TextKind::Dialog});
    return texts;
}

}  // namespace

TEST(KvoMessageBlock, TemplateHasAnEntryForEveryTextThatGivesItBack) {
    TempFolder folder;
    const std::string block = Template(false);
    EXPECT_EQ(block.compare(0, 13, std::string("**") + "*messages**"), 0) << block.substr(0, 40);
    // The dialog table came from the module's .rc: its texts are there, with their quotes.
    EXPECT_NE(block.find("press \\\"OK\\\" to try again"), std::string::npos);
    EXPECT_NE(block.find("# STARTDLG, control 1 (BUTTON)\n077e53df=\"Install\"\n"),
              std::string::npos);
    EXPECT_NE(block.find("# string 125\n28968711=\"Close\"\n"), std::string::npos);
    // 3478d231 is the key of the scale entry that --dialogs adds.
    EXPECT_EQ(block.find("3478d231"), std::string::npos);  // no layout entries without --dialogs

    // Unchanged, every text translates to itself; with each translation bracketed, every text
    // comes back bracketed, so each was found through its own entry and its escapes read back.
    const std::string bracketed = EditEntries(
        block, [](const std::string&, const std::string& text) { return "[" + text + "]"; });
    // Each catalog is read from block.exe in its constructor; marked rewrites that file after same
    // has been read.
    const FileCatalog same(folder, block), marked(folder, bracketed);
    for (const ModuleText& t : EveryModuleText()) {
        EXPECT_EQ(same.Translated(t.text, t.context, t.kind), t.text) << t.text;
        EXPECT_EQ(marked.Translated(t.text, t.context, t.kind), std::string("[") + t.text + "]")
            << t.text;
    }
}

TEST(KvoMessageBlock, DialogsOptionAddsNeutralScaleAndLayoutEntries) {
    TempFolder folder;
    const std::string block = Template(true);
    // Neutral values: a 100*100 scale and LTR direction.
    EXPECT_NE(block.find("3478d231=\"100*100\""), std::string::npos);
    EXPECT_NE(block.find("50a17ae8=\"LTR\""), std::string::npos);
    FileCatalog loaded(folder, block);
    int32_t width = 0, height = 0;
    for (const char* dialog :
         {"STARTDLG", "LICENSEDLG", "GETPASSWORD1", "ASKNEXTVOL", "REPLACEFILEDLG", "RENAMEDLG"}) {
        // A 100*100 scale changes nothing, so DialogScale reports false for each dialog, while
        // each dialog still has its own size comment line.
        EXPECT_FALSE(DialogScale(loaded.catalog, dialog, &width, &height)) << dialog;
        EXPECT_NE(block.find("# " + std::string(dialog) + ", size"), std::string::npos) << dialog;
    }
    DetectRightToLeft(loaded.catalog, false);
    EXPECT_FALSE(loaded.catalog.rightToLeft);
    // Set to what changes something, the same entries scale and mirror.
    const std::string changed =
        EditEntries(block, [](const std::string& key, const std::string& text) -> std::string {
            // The scale key becomes 120*110 and every LTR text becomes RTL; other entries keep
            // their text.
            return key == "3478d231" ? "120*110" : text == "LTR" ? "RTL" : text;
        });
    FileCatalog edited(folder, changed);
    // 120*110 reads back as width 120 and height 110.
    EXPECT_TRUE(DialogScale(edited.catalog, "STARTDLG", &width, &height));
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 110);
    DetectRightToLeft(edited.catalog, false);
    EXPECT_TRUE(edited.catalog.rightToLeft);
}

TEST(KvoMessageBlock, LangPutsTheBlockBetweenModuleAndArchive) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "app" / "tool.txt", "the tool");
    // A module of 3002 bytes starting with MZ; the block below uses \r\n line ends.
    const std::string module = "MZ" + std::string(3000, 'm');
    WriteFile(root / "module.exe", module);
    const std::string block = std::string("**") + "*messages**\r\n28968711=\"Schliessen\"\r\n";
    WriteFile(root / "de.txt", block);
    const std::string setup = (root / "setup.exe").u8string();
    ASSERT_EQ(Kvo({"a", "-y", "--sfx=" + (root / "module.exe").u8string(),
                   "--lang=" + (root / "de.txt").u8string(), setup, (root / "app").u8string()}),
              0);
    // The output starts with the module and the block byte for byte; the archive follows.
    EXPECT_EQ(ReadFile(setup).substr(0, module.size() + block.size()), module + block);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kvo({"l", setup}), 0);
    const std::string listing = testing::internal::GetCapturedStdout();
    // kvo l reports where the archive starts: here 3002 plus the block's length.
    EXPECT_NE(listing.find("Archive data starts at offset " +
                           std::to_string(module.size() + block.size())),
              std::string::npos)
        << listing;
    EXPECT_EQ(Kvo({"t", setup}), 0);

    MessageCatalog catalog = {};
    // Key 28968711 is the Close string (string 125), so reading the block back from setup.exe,
    // past the module, must translate Close.
    ReadMessageBlock(catalog, folder.Name("setup.exe").c_str());
    char out[32];
    Translate(catalog, "Close", out, sizeof out, nullptr, TextKind::String);
    EXPECT_STREQ(out, "Schliessen");
    ReleaseCatalog(catalog);
}

TEST(KvoMessageBlock, BlocksTheModuleCouldNotUseAreRefused) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "app" / "tool.txt", "the tool");
    WriteFile(root / "module.exe", "MZ" + std::string(100, 'm'));
    const std::string marker = std::string("**") + "*messages**\n";
    uint8_t signature[SIGNATURE_SIZE];
    CopySignature(signature);
    // The signature case holds the first SIGNATURE_SIZE-1 bytes of the archive signature followed
    // by x.
    const struct {
        const char* what;
        std::string block;  // empty: no such file
        bool withSfx;
        int exitCode;
    } cases[] = {
        {"a readable block", marker + "28968711=\"Zu\"\n", true, 0},
        {"64 KiB exactly", marker + std::string(MESSAGE_BLOCK_LIMIT - marker.size(), 'x'), true, 0},
        {"over 64 KiB", marker + std::string(MESSAGE_BLOCK_LIMIT + 1 - marker.size(), 'x'), true,
         6},
        {"the archive signature inside",
         marker + std::string(reinterpret_cast<const char*>(signature), SIGNATURE_SIZE - 1) + "x",
         true, 6},
        {"no marker line", "28968711=\"Zu\"\n", true, 6},
        {"no such file", "", true, 6},
        {"without --sfx", marker, false, 2},
    };
    // Each case writes its own block file and removes the previous output, so files from an
    // earlier case cannot satisfy the checks.
    for (const auto& c : cases) {
        const fs::path blockFile = root / "block.txt";
        fs::remove(blockFile);
        if (!c.block.empty()) WriteFile(blockFile, c.block);
        std::vector<std::string> args = {"a", "-y"};
        if (c.withSfx) args.push_back("--sfx=" + (root / "module.exe").u8string());
        args.push_back("--lang=" + blockFile.u8string());
        args.push_back((root / "out.exe").u8string());
        args.push_back((root / "app").u8string());
        fs::remove(root / "out.exe");
        // stderr is captured so that a failure shows kvo's message.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Kvo(args), c.exitCode) << c.what;
        const std::string message = testing::internal::GetCapturedStderr();
        // An output file exists only for exit code 0: refused blocks (6) and --lang without --sfx
        // (2) leave none; 64 KiB exactly is accepted and one byte more is refused.
        EXPECT_EQ(fs::exists(root / "out.exe"), c.exitCode == 0) << c.what << ": " << message;
    }
}
