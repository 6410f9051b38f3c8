// ui/message_catalog.h - translations of the module's texts from a message block in its file.
//
// A setup program may carry a message block between the module and the archive: a marker line,
// then one entry per line, `KEY="translation"`, where KEY is the CRC-32 (eight lower-case hex
// digits) of a kind prefix, a context and the English text. Texts without an entry stay English.
// The catalog is loaded once, before the first dialog, and never changes afterwards. Everything
// here is free of Windows; the dialog side (hook, localization) is in ui/win32/dialog_hook.
#pragma once

#include <cstddef>
#include <cstdint>

class DiskFile;

// What a text is, which gives the key its prefix byte.
enum class TextKind : int {
    String = 0,  // a string-table text ("s"), no context
    Dialog = 1,  // a dialog title or control text ("$"), the dialog's name as context
};

struct MessageCatalog {
    // The block after loading: entries separated by LINE_MARK, NUL-terminated; null when the file
    // holds no block.
    char* text;
    int32_t size;      // bytes of text
    bool rightToLeft;  // dialogs are laid out right to left
};

// The catalog of the process; all zero until LoadModuleCatalog (ui/win32) fills it.
extern MessageCatalog g_messageCatalog;

// The block is read from its marker on, at most this many bytes, and ends at its first NUL.
constexpr int MESSAGE_BLOCK_LIMIT = 65536;
// The search reads the file in pieces of this size, overlapping by 16 bytes, at most this often.
constexpr int MESSAGE_SEARCH_PIECE = 8192;
constexpr int MESSAGE_SEARCH_PIECES = 64;
// The last file offset at which the search finds a marker: piece k starts at k * 8176 and is
// searched up to 8176 bytes in.
constexpr int64_t MESSAGE_MARKER_LAST_OFFSET =
    int64_t{MESSAGE_SEARCH_PIECES} * (MESSAGE_SEARCH_PIECE - 16);
// Separates the entries once the block is loaded: every CR and LF of the block becomes one.
constexpr char LINE_MARK = 0x0C;
// Buffer sizes of the translation of a scale entry and of a dialog's window texts.
constexpr int SCALE_TEXT_BYTES = 512;
constexpr int WINDOW_TEXT_BYTES = 1024;
// Context and text of the layout entry, and the translation that lays dialogs out right to left.
constexpr char LAYOUT_CONTEXT[] = "LTR";
constexpr char LAYOUT_RIGHT_TO_LEFT[] = "RTL";

// True when bytes begin with the marker line's first 13 bytes. The module's own bytes must not
// hold the marker as one sequence (the search would find the module), so it is kept as two pieces.
bool IsMessageMarkerAt(const char* bytes);
// The marker itself, put together at run time: for the programs that write blocks.
const char* MessageMarker();

// The offset of the message block's marker in file, searched from its current position in
// pieces as the module searches, or -1 when there is none before the first archive signature.
int64_t FindMessageBlock(DiskFile& file);
// Finds and reads the message block of fileName (a name without a backslash is taken from the
// folder of modulePath, the running module, when one is given). The catalog stays empty when
// there is none before the first archive signature within the first 64 pieces, or when the file
// or memory is missing.
void ReadMessageBlock(MessageCatalog& catalog, const char* fileName,
                      const char* modulePath = nullptr);

// Sets rightToLeft: true when the program has a dialog resource "RTL" (rtlDialogPresent), or the
// layout entry translates to "RTL".
void DetectRightToLeft(MessageCatalog& catalog, bool rtlDialogPresent);

// Frees the block and empties the catalog.
void ReleaseCatalog(MessageCatalog& catalog);

// The key of a text: CRC-32 of the kind's prefix byte, the context (null for none) and the text.
uint32_t TranslationKey(const char* text, const char* context, TextKind kind);

// The string-table text english (null for an unknown id) in the catalog's language into buffer
// (bufferBytes with the terminator, cut to fit); the length written. Every front end's
// FrontEnd::fetchText ends here.
int FetchTranslatedText(const char* english, char* buffer, int bufferBytes);

// Writes the translation of text, or text itself, to out (outBytes with the terminator; a longer
// translation is cut). out may be text itself.
void Translate(const MessageCatalog& catalog, const char* text, char* out, size_t outBytes,
               const char* context, TextKind kind);

// The percentages of the scale entry of dialogName ("W*H"); both 100 without one. False exactly
// when both are 100.
bool DialogScale(const MessageCatalog& catalog, const char* dialogName, int32_t* outWidth,
                 int32_t* outHeight);

// ---- The geometry of a scaled dialog
// -------------------------------------------------------------

// A window rectangle in screen pixels (right and bottom exclusive).
struct LayoutRect {
    int32_t left, top, right, bottom;
};
// A position and size.
struct LayoutBox {
    int32_t x, y, width, height;
};

// The horizontal and vertical frame of a dialog with window rectangle window and client size
// clientWidth x clientHeight.
int32_t DialogFrameX(const LayoutRect& window, int32_t clientWidth);
int32_t DialogFrameY(const LayoutRect& window, int32_t clientHeight);
// The dialog's new size (x and y stay 0): its client area scaled, the frame kept.
LayoutBox ScaledDialogSize(int32_t clientWidth, int32_t clientHeight, int32_t frameX,
                           int32_t frameY, int32_t widthPercent, int32_t heightPercent);
// A child's new place in its dialog: child and window are screen rectangles taken before the
// dialog was resized; frameY is the dialog's frame less the system's dialog-frame height.
LayoutBox ScaledChildBox(const LayoutRect& child, const LayoutRect& window, int32_t frameX,
                         int32_t frameY, int32_t widthPercent, int32_t heightPercent);
