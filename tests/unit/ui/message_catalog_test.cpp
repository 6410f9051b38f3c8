// The message catalog: finding the block in a file, its escapes and line marks, the keys, the
// lookups, the scale entry and the arithmetic of a scaled dialog.
#include "ui/message_catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/format.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "support/scripted_ui.h"
#include "unit/platform/temp_folder.h"

namespace {

std::string Marker() {
    return std::string("**") + "*messages**";
}

// The key of a string-table text as an entry writes it.
std::string Key(const char* text) {
    char key[9];
    snprintf(key, sizeof key, "%08x", TranslationKey(text, nullptr, TextKind::String));
    return key;
}

std::string Signature() {
    uint8_t bytes[SIGNATURE_SIZE];
    CopySignature(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A file of filler bytes with pieces placed at the given offsets.
class BlockFile {
public:
    explicit BlockFile(size_t size) : bytes(size, 'x') {}
    BlockFile& Put(size_t offset, const std::string& piece) {
        if (bytes.size() < offset + piece.size()) bytes.resize(offset + piece.size(), 'x');
        bytes.replace(offset, piece.size(), piece);
        return *this;
    }
    // Reads the file into catalog through ReadMessageBlock.
    void Load(MessageCatalog& catalog) {
        // Written through the file system's own separator; the catalog takes the module's form.
        std::ofstream(std::filesystem::path(folder.Root()) / "setup.exe", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ReadMessageBlock(catalog, folder.Name("setup.exe").c_str());
    }

private:
    TempFolder folder;
    std::string bytes;
};

// A catalog of the lines of block, released at the end of the test.
struct LoadedCatalog {
    explicit LoadedCatalog(const std::string& block, size_t at = 100) {
        BlockFile(at).Put(at, block).Load(catalog);
    }
    ~LoadedCatalog() { ReleaseCatalog(catalog); }
    std::string Translated(const char* text, const char* context, TextKind kind,
                           size_t outBytes = 1024) const {
        std::string out(outBytes, '\0');
        Translate(catalog, text, &out[0], outBytes, context, kind);
        return out.c_str();
    }
    MessageCatalog catalog = {};
};

TEST(MessageCatalogTest, KeysAreTheCrcOfPrefixContextAndText) {
    const struct {
        const char* text;
        const char* context;
        TextKind kind;
        uint32_t key;
    } cases[] = {
        {"Close", nullptr, TextKind::String, 0x28968711},
        {"Install", "STARTDLG", TextKind::Dialog, 0x077e53df},
        {"", "STARTDLG", TextKind::Dialog, 0x3478d231},  // the scale entry
        {"LTR", "LTR", TextKind::Dialog, 0x50a17ae8},    // the layout entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationKey(c.text, c.context, c.kind), c.key) << c.text;
    EXPECT_NE(TranslationKey("Install", "LICENSEDLG", TextKind::Dialog), 0x077e53dfu);
}

TEST(MessageCatalogTest, FindsTheMarkerOnlyBeforeTheSignatureAndWithinTheSearch) {
    const std::string block = Marker() + "\r\n28968711=\"Schliessen\"\r\n";
    const size_t piece = MESSAGE_SEARCH_PIECE, step = MESSAGE_SEARCH_PIECE - 16;
    const struct {
        const char* what;
        size_t markerAt;
        size_t signatureAt;  // 0: none
        bool found;
    } cases[] = {
        {"at the start", 0, 0, true},
        {"across the first piece boundary", piece - 6, 0, true},
        {"across the second boundary", step + piece - 7, 0, true},
        {"right before the archive", 500, 600, true},
        {"after the archive signature", 600, 500, false},
        {"after a signature across a boundary", piece + 100, piece - 3, false},
        {"at the last offset searched", MESSAGE_MARKER_LAST_OFFSET, 0, true},
        {"one byte beyond the 64 pieces", MESSAGE_MARKER_LAST_OFFSET + 1, 0, false},
    };
    for (const auto& c : cases) {
        BlockFile file(c.markerAt + block.size() + 100);
        file.Put(c.markerAt, block);
        if (c.signatureAt != 0) file.Put(c.signatureAt, Signature());
        MessageCatalog catalog = {};
        file.Load(catalog);
        EXPECT_EQ(catalog.text != nullptr, c.found) << c.what;
        char out[32];
        Translate(catalog, "Close", out, sizeof out, nullptr, TextKind::String);
        EXPECT_STREQ(out, c.found ? "Schliessen" : "Close") << c.what;
        ReleaseCatalog(catalog);
    }
}

TEST(MessageCatalogTest, WithoutABlockEverythingStaysEnglish) {
    MessageCatalog catalog = {};
    BlockFile(20000).Put(3000, "*messages**").Load(catalog);  // half a marker is none
    EXPECT_EQ(catalog.text, nullptr);
    ReadMessageBlock(catalog, "Z:\\no\\such\\file.exe");
    EXPECT_EQ(catalog.text, nullptr);
    DetectRightToLeft(catalog, false);
    EXPECT_FALSE(catalog.rightToLeft);
    char out[16];
    Translate(catalog, "Install", out, sizeof out, "STARTDLG", TextKind::Dialog);
    EXPECT_STREQ(out, "Install");
}

TEST(MessageCatalogTest, EscapesGiveOneCharacterAndRawLineBreaksEndEntries) {
    // Each entry translates the string-table text "t1", "t2", ...
    const LoadedCatalog loaded(
        Marker() + "\n" + Key("t1") +
        "=\"quote \\\" backslash \\\\ cr \\r lf \\n tab \\t other \\x\"\r\n"
        "\r\r\n\n" +
        Key("t2") + "=\"first line\nnot part of it\"\n" + Key("t3") +
        "=\"inner \"quotes\" kept\"\r" + Key("t4") + "=\"no closing quote\n" + Key("t5") +
        "=\"first entry wins\"\n" + Key("t5") + "=\"second entry\"\n" + Key("t6") + "=\"\"\n" +
        " " + Key("t7") + "=\"not at the start of a line\"\n" + Key("t8") + "=\"cut by the NUL" +
        std::string(1, '\0') + "\"\n" + Key("t9") + "=\"after the NUL\"\n");
    const struct {
        const char* text;
        const char* translation;
    } cases[] = {
        {"t1", "quote \" backslash \\ cr \r lf \n tab \t other \\x"},
        {"t2", "first line"},  // the raw line break ends the entry and has no closing quote
        {"t3", "inner \"quotes\" kept"},
        {"t4", "no closing quote"},
        {"t5", "first entry wins"},
        {"t6", ""},
        {"t7", "t7"},
        {"t8", "cut by the NUL"},
        {"t9", "t9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loaded.Translated(c.text, nullptr, TextKind::String), c.translation) << c.text;
    EXPECT_EQ(strchr(loaded.catalog.text, '\r'), strrchr(loaded.catalog.text, '\r'));  // only t1's
    EXPECT_EQ(loaded.catalog.size, static_cast<int32_t>(strlen(loaded.catalog.text)));
}

TEST(MessageCatalogTest, TranslationsAreCutToTheBufferAndNothingIsWrittenPastIt) {
    const std::string longText(600, 'L');
    const LoadedCatalog loaded(Marker() + "\n3478d231=\"" + longText +
                               "\"\n077e53df=\"Installieren\"\n");
    char out[12];
    memset(out, '#', sizeof out);
    Translate(loaded.catalog, "Install", out, 8, "STARTDLG", TextKind::Dialog);
    EXPECT_STREQ(out, "Install");  // seven characters and the terminator
    EXPECT_EQ(std::string(out + 8, 4), "####");
    EXPECT_EQ(loaded.Translated("", "STARTDLG", TextKind::Dialog, SCALE_TEXT_BYTES),
              longText.substr(0, SCALE_TEXT_BYTES - 1));
    // In place, as LoadText translates: the English text is the output buffer.
    char inPlace[16] = "Install";
    Translate(loaded.catalog, inPlace, inPlace, sizeof inPlace, "STARTDLG", TextKind::Dialog);
    EXPECT_STREQ(inPlace, "Installieren");
}

TEST(MessageCatalogTest, LayoutEntrySaysRightToLeftOnlyForRtl) {
    const struct {
        const char* block;
        bool rtlDialog;
        bool rightToLeft;
    } cases[] = {
        {"50a17ae8=\"RTL\"", false, true},  {"50a17ae8=\"rtl\"", false, false},
        {"50a17ae8=\"LTR\"", false, false}, {"50a17ae8=\"RTL \"", false, false},
        {"28968711=\"RTL\"", false, false}, {"28968711=\"x\"", true, true},
    };
    for (const auto& c : cases) {
        LoadedCatalog loaded(Marker() + "\r\n" + c.block + "\r\n");
        DetectRightToLeft(loaded.catalog, c.rtlDialog);
        EXPECT_EQ(loaded.catalog.rightToLeft, c.rightToLeft) << c.block;
    }
}

TEST(MessageCatalogTest, ScaleEntryGivesBothPercentages) {
    const struct {
        const char* translation;  // null: no scale entry
        bool scaled;
        int32_t width, height;
    } cases[] = {
        {"120*110", true, 120, 110}, {"100*100", false, 100, 100},
        {"100*90", true, 100, 90},   {"150", false, 100, 100},  // no asterisk: unscaled
        {"*", true, 0, 0},           {"99999999999*100", true, INT32_MAX, 100},
        {nullptr, false, 100, 100},
    };
    for (const auto& c : cases) {
        const std::string entry =
            c.translation ? std::string("3478d231=\"") + c.translation + "\"" : "28968711=\"x\"";
        const LoadedCatalog loaded(Marker() + "\n" + entry + "\n");
        int32_t width = -1, height = -1;
        EXPECT_EQ(DialogScale(loaded.catalog, "STARTDLG", &width, &height), c.scaled) << entry;
        EXPECT_EQ(width, c.width) << entry;
        EXPECT_EQ(height, c.height) << entry;
        // Another dialog has another scale entry.
        EXPECT_FALSE(DialogScale(loaded.catalog, "LICENSEDLG", &width, &height)) << entry;
    }
}

TEST(MessageCatalogTest, ScaledDialogAndChildrenFollowTheIntegerArithmetic) {
    // A dialog at (100, 50) whose window rectangle is 499 x 299 around a 493 x 275 client area:
    // the frame counts the window one pixel larger each way.
    const LayoutRect window = {100, 50, 599, 349};
    const int32_t frameX = DialogFrameX(window, 493), frameY = DialogFrameY(window, 275);
    EXPECT_EQ(frameX, 7);
    EXPECT_EQ(frameY, 25);
    const LayoutBox dialog = ScaledDialogSize(493, 275, frameX, frameY, 120, 110);
    EXPECT_EQ(dialog.width, 591 + 7);    // 493 * 1.2 = 591.6
    EXPECT_EQ(dialog.height, 302 + 25);  // 275 * 1.1 = 302.5

    // Children: frameY less a dialog frame of 3, frameX / 2 = 3.
    const LayoutBox box = ScaledChildBox({120, 90, 220, 114}, window, frameX, frameY - 3, 120, 110);
    EXPECT_EQ(box.x, 20);       // (120 - 100 - 3) * 1.2 = 20.4
    EXPECT_EQ(box.y, 19);       // (90 - 50 - 22) * 1.1 = 19.8
    EXPECT_EQ(box.width, 121);  // 101 * 1.2 = 121.2
    EXPECT_EQ(box.height, 27);  // 25 * 1.1 = 27.5
    // Left of and above the computed origin the divisions round toward zero.
    const LayoutBox left = ScaledChildBox({101, 50, 111, 60}, window, frameX, frameY - 3, 155, 155);
    EXPECT_EQ(left.x, -3);   // -2 * 1.55 = -3.1
    EXPECT_EQ(left.y, -34);  // -22 * 1.55 = -34.1
    // Absurd percentages clamp instead of overflowing.
    const LayoutBox huge =
        ScaledChildBox({120, 90, 220, 114}, window, frameX, frameY, INT32_MAX, INT32_MAX);
    EXPECT_EQ(huge.width, INT32_MAX);
    EXPECT_EQ(ScaledDialogSize(493, 275, frameX, frameY, INT32_MAX, 100).width, INT32_MAX);
}

TEST(MessageCatalogTest, ScalingMatchesTheWideDivisionForEverySignAndMagnitude) {
    // The scaling divides by 100 in 16-bit steps: each case must give what the 64-bit division
    // would, rounded toward zero and clamped, across the whole 32-bit range of both operands.
    const struct {
        int32_t size, percent;
    } cases[] = {
        {493, 120},
        {-199, 1},
        {199, -1},
        {-7, -150},
        {123456789, 1739},
        {123456789, 1740},
        {INT32_MAX, 100},
        {INT32_MAX, 99},
        {INT32_MIN, 100},
        {INT32_MIN, -1},
        {INT32_MIN, INT32_MAX},
        {INT32_MAX, INT32_MIN},
        {INT32_MIN, INT32_MIN},
        {0, INT32_MIN},
        {65535, 65537},
        {-65536, 65536},
    };
    for (const auto& c : cases) {
        const int64_t wide = int64_t{c.size} * c.percent / 100;
        const int32_t expected = wide > INT32_MAX   ? INT32_MAX
                                 : wide < INT32_MIN ? INT32_MIN
                                                    : static_cast<int32_t>(wide);
        EXPECT_EQ(ScaledDialogSize(c.size, 0, 0, 0, c.percent, 100).width, expected)
            << c.size << " * " << c.percent << "%";
    }
}

TEST(MessageCatalogTest, LoadTextTranslatesStringTableTextsAndCutsThemTo255) {
    ResetRun();  // the scripted front end, which translates as every front end does
    BlockFile(100)
        .Put(100, Marker() +
                      "\n28968711=\"Schlie\xdf"
                      "en\"\n" +
                      Key("Error") + "=\"" + std::string(300, 'E') + "\"\n")
        .Load(g_messageCatalog);
    EXPECT_STREQ(LoadText(MSG_CLOSE),
                 "Schlie\xdf"
                 "en");
    EXPECT_EQ(std::string(LoadText(MSG_ERROR_CAPTION)), std::string(STRING_TEXT_LIMIT - 1, 'E'));
    EXPECT_STREQ(LoadText(MSG_BYTES), "bytes");  // no entry: English
    ReleaseCatalog(g_messageCatalog);
    EXPECT_STREQ(LoadText(MSG_CLOSE), "Close");
}

}  // namespace
