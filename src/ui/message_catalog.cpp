// ui/message_catalog.cpp - translations of the module's texts from a message block in its file.
//
// The search for the block stops at the first archive signature, so a block appended after the
// archive (or an archive that happens to hold the marker) is never taken. Neither the marker nor
// the signature appears in this file's constants as one sequence: both are matched as their first
// two bytes plus the rest. A translation is copied into its caller's buffer and cut to fit.
#include "ui/message_catalog.h"

#include <cstring>

#include "archive/format.h"
#include "crypt/crc32.h"
#include "platform/disk_file.h"
#include "platform/memory.h"
#include "platform/text.h"

MessageCatalog g_messageCatalog;

namespace {

// The marker line begins with two asterisks and these eleven bytes.
constexpr char MARKER_REST[] = "*messages**";
constexpr int MARKER_REST_BYTES = sizeof(MARKER_REST) - 1;
static_assert(MARKER_REST_BYTES == 11, "the marker is 13 bytes");
// Two bytes of "Kv", then the next four bytes of the signature.
constexpr int SIGNATURE_PROBE_REST = 4;
// Consecutive pieces of the search overlap by this much, so that a marker or signature across a
// piece boundary lies wholly inside the next piece.
constexpr int SEARCH_OVERLAP = 16;
// The block buffer has room past the bytes read, as the loader has always given it.
constexpr int BLOCK_SLACK = 1024;
// An entry begins with the key, '=' and a double quote.
constexpr int KEY_DIGITS = 8;
constexpr int ENTRY_HEAD = KEY_DIGITS + 2;

bool IsSignatureProbeAt(const char* bytes) {
    return bytes[0] == static_cast<char>(SIGNATURE_FIRST) &&
           bytes[1] == static_cast<char>(SIGNATURE_REST[0]) &&
           memcmp(bytes + 2, SIGNATURE_REST + 1, SIGNATURE_PROBE_REST) == 0;
}

// The character an escape stands for, or 0 when the backslash is an ordinary one.
char EscapedChar(char c) {
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// Resolves escapes and turns every raw line break into a line mark, in place; returns the length.
int32_t ConvertBlock(char* block, int32_t count) {
    int32_t out = 0;
    for (int32_t in = 0; in < count && block[in] != '\0'; in++) {
        const char c = block[in];
        const char escaped = c == '\\' && in + 1 < count ? EscapedChar(block[in + 1]) : 0;
        if (escaped != 0) {
            block[out++] = escaped;
            in++;
        } else if (c == '\r' || c == '\n') {
            block[out++] = LINE_MARK;
        } else {
            block[out++] = c;
        }
    }
    block[out] = '\0';
    return out;
}

void FormatKey(uint32_t key, char* out) {
    static const char DIGITS[] = "0123456789abcdef";
    for (int i = KEY_DIGITS - 1; i >= 0; i--, key >>= 4)
        out[i] = DIGITS[key & 15];
}

// The translation of the first entry with key: its start and length; null when there is none.
const char* FindTranslation(const char* block, const char* key, size_t* length) {
    const char* p = block;
    while (*p != '\0') {
        const char* entryEnd = p;
        while (*entryEnd != '\0' && *entryEnd != LINE_MARK)
            entryEnd++;
        // A NUL inside the key ends the comparison: it matches no digit.
        if (entryEnd - p >= ENTRY_HEAD && memcmp(p, key, KEY_DIGITS) == 0 && p[KEY_DIGITS] == '=' &&
            p[KEY_DIGITS + 1] == '"') {
            const char* text = p + ENTRY_HEAD;
            const char* close = entryEnd;
            while (close > text && close[-1] != '"')
                close--;
            // Without a closing quote the text runs to the end of the entry.
            *length = close > text ? static_cast<size_t>(close - 1 - text)
                                   : static_cast<size_t>(entryEnd - text);
            return text;
        }
        p = entryEnd;
        while (*p == LINE_MARK)
            p++;
    }
    return nullptr;
}

// Sums in 64 bits and clamps to the 32-bit range: a scale entry of absurd size makes an absurd
// dialog, never an overflow.
int32_t ClampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t Magnitude(int32_t value) {
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

// value * percent / 100, rounded toward zero as the integer division does. The division goes in
// 16-bit steps that keep every partial in 32 bits: a 64-bit division would bring the toolchain's
// division helper into the 32-bit Windows module for this one use.
int32_t Percent(int64_t value, int32_t percent) {
    const int32_t clamped = ClampToInt32(value);
    const uint64_t product = uint64_t{Magnitude(clamped)} * Magnitude(percent);
    uint64_t quotient = 0;
    uint32_t remainder = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
        const uint32_t part = remainder << 16 | (static_cast<uint32_t>(product >> shift) & 0xFFFF);
        quotient = quotient << 16 | part / 100;
        remainder = part % 100;
    }
    const bool negative = (clamped < 0) != (percent < 0);
    return ClampToInt32(negative ? -static_cast<int64_t>(quotient)
                                 : static_cast<int64_t>(quotient));
}

}  // namespace

bool IsMessageMarkerAt(const char* bytes) {
    return bytes[0] == '*' && bytes[1] == '*' &&
           memcmp(bytes + 2, MARKER_REST, MARKER_REST_BYTES) == 0;
}

const char* MessageMarker() {
    static char marker[2 + MARKER_REST_BYTES + 1];
    marker[0] = marker[1] = '*';
    TextCopy(marker + 2, MARKER_REST);
    return marker;
}

int64_t FindMessageBlock(DiskFile& file) {
    char piece[MESSAGE_SEARCH_PIECE];
    for (int pieces = 0; pieces < MESSAGE_SEARCH_PIECES; pieces++) {
        const int64_t position = file.Tell();
        const int count = file.Read(piece, MESSAGE_SEARCH_PIECE);
        if (position < 0 || count < SEARCH_OVERLAP) return -1;
        for (int i = 0; i <= count - SEARCH_OVERLAP; i++) {
            if (IsMessageMarkerAt(piece + i)) return position + i;
            if (IsSignatureProbeAt(piece + i)) return -1;
        }
        if (!file.Seek(position + count - SEARCH_OVERLAP, SeekOrigin::BEGIN)) return -1;
    }
    return -1;
}

void ReadMessageBlock(MessageCatalog& catalog, const char* fileName, const char* modulePath) {
    char path[PATH_LIMIT];
    if (FindByte(fileName, '\\') != nullptr) {
        if (!TextCopyBounded(path, fileName, sizeof(path))) return;
    } else {
        if (modulePath == nullptr || FindByte(modulePath, '\\') == nullptr) return;
        TextCopy(path, modulePath);
        char* name = FindLastByte(path, '\\') + 1;
        *name = '\0';
        if (!TextAppendBounded(path, fileName, sizeof(path))) return;
    }

    DiskFile file;
    file.reportErrors = false;
    if (!file.Open(path, nullptr)) return;
    const int64_t start = FindMessageBlock(file);
    if (start < 0 || !file.Seek(start, SeekOrigin::BEGIN)) return;
    char* block = static_cast<char*>(MemAlloc(MESSAGE_BLOCK_LIMIT + BLOCK_SLACK));
    if (block == nullptr) return;
    const int count = file.Read(block, MESSAGE_BLOCK_LIMIT);
    catalog.text = block;
    catalog.size = ConvertBlock(block, count > 0 ? count : 0);
}

void DetectRightToLeft(MessageCatalog& catalog, bool rtlDialogPresent) {
    if (rtlDialogPresent) {
        catalog.rightToLeft = true;
        return;
    }
    char layout[sizeof(LAYOUT_RIGHT_TO_LEFT) + 1];
    Translate(catalog, LAYOUT_CONTEXT, layout, sizeof(layout), LAYOUT_CONTEXT, TextKind::Dialog);
    catalog.rightToLeft = strcmp(layout, LAYOUT_RIGHT_TO_LEFT) == 0;
}

void ReleaseCatalog(MessageCatalog& catalog) {
    MemFree(catalog.text);
    catalog = MessageCatalog{};
}

uint32_t TranslationKey(const char* text, const char* context, TextKind kind) {
    const char prefix = kind == TextKind::String ? 's' : '$';
    uint32_t crc = Crc32Update(CRC32_INIT, &prefix, 1);
    if (context != nullptr) crc = Crc32Update(crc, context, TextLength(context));
    return ~Crc32Update(crc, text, TextLength(text));
}

void Translate(const MessageCatalog& catalog, const char* text, char* out, size_t outBytes,
               const char* context, TextKind kind) {
    if (outBytes == 0) return;
    const char* translation = nullptr;
    size_t length = 0;
    if (catalog.text != nullptr) {
        char key[KEY_DIGITS];
        FormatKey(TranslationKey(text, context, kind), key);
        translation = FindTranslation(catalog.text, key, &length);
    }
    if (translation == nullptr) {
        translation = text;
        length = TextLength(text);
    }
    if (length > outBytes - 1) length = outBytes - 1;
    // The English text may be the output buffer itself.
    memmove(out, translation, length);
    out[length] = '\0';
}

int FetchTranslatedText(const char* english, char* buffer, int bufferBytes) {
    if (bufferBytes <= 0) return 0;
    Translate(g_messageCatalog, english != nullptr ? english : "", buffer,
              static_cast<size_t>(bufferBytes), nullptr, TextKind::String);
    return static_cast<int>(TextLength(buffer));
}

bool DialogScale(const MessageCatalog& catalog, const char* dialogName, int32_t* outWidth,
                 int32_t* outHeight) {
    char scale[SCALE_TEXT_BYTES];
    Translate(catalog, "", scale, sizeof(scale), dialogName, TextKind::Dialog);
    const char* star = FindByte(scale, '*');
    *outWidth = *outHeight = 100;
    if (star != nullptr) {
        // Percentages beyond the 32-bit range are clamped with the arithmetic that uses them.
        *outWidth = ClampToInt32(ParseDecimal(scale));
        *outHeight = ClampToInt32(ParseDecimal(star + 1));
    }
    return *outWidth != 100 || *outHeight != 100;
}

int32_t DialogFrameX(const LayoutRect& window, int32_t clientWidth) {
    return ClampToInt32(int64_t{window.right} - window.left + 1 - clientWidth);
}

int32_t DialogFrameY(const LayoutRect& window, int32_t clientHeight) {
    return ClampToInt32(int64_t{window.bottom} - window.top + 1 - clientHeight);
}

LayoutBox ScaledDialogSize(int32_t clientWidth, int32_t clientHeight, int32_t frameX,
                           int32_t frameY, int32_t widthPercent, int32_t heightPercent) {
    LayoutBox box = {};
    box.width = ClampToInt32(int64_t{Percent(clientWidth, widthPercent)} + frameX);
    box.height = ClampToInt32(int64_t{Percent(clientHeight, heightPercent)} + frameY);
    return box;
}

LayoutBox ScaledChildBox(const LayoutRect& child, const LayoutRect& window, int32_t frameX,
                         int32_t frameY, int32_t widthPercent, int32_t heightPercent) {
    LayoutBox box;
    box.x = Percent(int64_t{child.left} - window.left - frameX / 2, widthPercent);
    box.y = Percent(int64_t{child.top} - window.top - frameY, heightPercent);
    box.width = Percent(int64_t{child.right} - child.left + 1, widthPercent);
    box.height = Percent(int64_t{child.bottom} - child.top + 1, heightPercent);
    return box;
}
