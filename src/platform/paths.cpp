// platform/paths.cpp - path splitting, safe archived paths, volume names and creatable names.
#include "platform/paths.h"

#include "platform/text.h"

// One character on: both bytes of a multi-byte character at once when the code page has them.
static const char* CharStep(const char* p) { return leadByteTable.isMultiByte ? NextCharPos(p) : p + 1; }

// With a multi-byte code page, a lead byte starts a two-byte character whose second byte must not
// be read as a colon.
static bool IsSingleByteChar(const char* p) {
    return !leadByteTable.isMultiByte || !leadByteTable.isLead[static_cast<uint8_t>(*p)];
}

// Walks whole characters to find the text after the last separator. With no separator, a drive
// prefix is skipped, so "C:name" gives "name".
const char* NamePart(const char* path) {
    const char* afterSlash = nullptr;
    for (const char* p = path; *p != 0; p = CharStep(p)) {
        if (IsSlash(*p)) afterSlash = p + 1;
    }
    if (afterSlash != nullptr) return afterSlash;
    if (path[0] != 0 && IsSingleByteChar(path) && IsColon(path[1])) return path + 2;
    return path;
}

// Scans back from the end, so the first separator found is the last one.
const WideChar* NamePart(const WideChar* path) {
    size_t length = WideLength(path);
    for (size_t i = length; i > 0; i--) {
        if (IsSlash(path[i - 1])) return path + i;
    }
    if (path[0] != 0 && IsColon(path[1])) return path + 2;
    return path;
}

// Returns the start of the last character, possibly a lead byte. For empty text it is text itself,
// at the terminator.
const char* LastCharOf(const char* text) {
    const char* last = text;
    for (const char* p = text; *p != 0; p = CharStep(p)) last = p;
    return last;
}

// Only the name part is searched, so "a.b\c" has no extension dot.
const char* ExtensionDot(const char* name) { return FindLastCharScan(NamePart(name), '.'); }

bool HasExtension(const char* name, const char* ext) {
    const char* dot = ExtensionDot(name);
    return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

// A non-empty wide name is tested instead of the narrow one.
bool HasWildcards(const char* name, const WideChar* wideName) {
    if (wideName != nullptr && wideName[0] != 0) return FindAnyUnit(wideName, u"*?") != nullptr;
    return name != nullptr && FindAnyByte(name, "*?") != nullptr;
}

void CopyFolderPart(const char* path, char* out) {
    size_t length = static_cast<size_t>(NamePart(path) - path);
    if (length > static_cast<size_t>(PATH_LIMIT - 1)) length = PATH_LIMIT - 1;
    MoveBytes(out, path, length);
    out[length] = 0;
}

void CutNamePart(char* path) {
    size_t start = static_cast<size_t>(NamePart(path) - path);
    // The separator before the component goes too, except the root separator of C:\.
    bool keepSeparator = start < 2 || (IsColon(path[1]) && start < 4);
    path[keepSeparator ? start : start - 1] = 0;
}

// ---- Safe archived paths -----------------------------------------------------------------------

// A name made of dots and spaces only, with at least two dots: "..", and the forms that Windows
// reads as ".." once it has dropped trailing dots and spaces.
template <typename Char>
static bool IsParentStep(const Char* begin, const Char* end) {
    // "..", ". ." and ".. " all count. A single "." does not.
    int dots = 0;
    for (const Char* p = begin; p < end; p++) {
        if (*p == '.') {
            dots++;
        } else if (*p != ' ') {
            return false;
        }
    }
    return dots >= 2;
}

// Returns a pointer into path past every leading part that could leave the destination: parent
// steps, drives, UNC server and share, and leading separators and dots.
template <typename Char>
static const Char* StripUnsafe(const Char* path) {
    const Char* start = path;
    // Everything up to and including the last parent step followed by a separator goes.
    const Char* component = path;
    // Only components closed by a separator are tested here, so "a/../b/../c" gives "c". A
    // trailing ".." is left to IsLoneParentStep.
    for (const Char* p = path; *p != 0; p++) {
        if (!IsSlash(*p)) continue;
        if (IsParentStep(component, p)) start = p + 1;
        component = p + 1;
    }
    // Passes repeat until nothing more is removed, since one removal can expose another: "/C:/x"
    // takes three passes to become "x".
    for (;;) {
        const Char* passStart = start;
        if (start[0] != 0 && IsColon(start[1])) start += 2;
        // The server and share are dropped only when a separator follows the share. A shorter
        // "\\srv" is left to the separator loop below, which cuts it to "srv".
        if (start[0] == '\\' && start[1] == '\\') {
            const Char* serverEnd = start + 2;
            while (*serverEnd != 0 && *serverEnd != '\\') serverEnd++;
            if (*serverEnd == '\\') {
                const Char* shareEnd = serverEnd + 1;
                while (*shareEnd != 0 && *shareEnd != '\\') shareEnd++;
                if (*shareEnd == '\\') start = shareEnd + 1;
            }
        }
        const Char* lastSeparator = nullptr;
        // The run of separators and dots is cut after its last separator, so "./x" gives "x" but
        // ".cfg" stays whole.
        for (const Char* p = start; IsSlash(*p) || *p == '.'; p++) {
            if (IsSlash(*p)) lastSeparator = p;
        }
        if (lastSeparator != nullptr) start = lastSeparator + 1;
        if (start == passStart) break;
    }
    return start;
}

template <typename Char>
static bool IsLoneParentStep(const Char* text) {
    const Char* end = text;
    while (*end != 0) end++;
    return IsParentStep(text, end);
}

template <typename Char>
static void CopyResult(const Char* result, Char* out) {
    // Out may be null when only the returned pointer is wanted. Otherwise the copy is cut to
    // PATH_LIMIT-1 units and terminated.
    if (out == nullptr) return;
    size_t i = 0;
    for (; i < static_cast<size_t>(PATH_LIMIT - 1) && result[i] != 0; i++) out[i] = result[i];
    out[i] = 0;
}

const char* StripUnsafePrefix(const char* path, char* out) {
    const char* result = StripUnsafe(path);
    if (IsLoneParentStep(result)) result = "";
    CopyResult(result, out);
    return result;
}

const WideChar* StripUnsafePrefix(const WideChar* path, WideChar* out) {
    const WideChar* result = StripUnsafe(path);
    if (IsLoneParentStep(result)) result = u"";
    CopyResult(result, out);
    return result;
}

// ---- Volume names ------------------------------------------------------------------------------

char* VolumeDigitPos(char* name) {
    // The result is the digit the next volume name increments. In "arc.part07.kvo", p backs over
    // "07", finds no other digit before the dot, and the '7' is returned.
    long lastDigit = static_cast<long>(TextLength(name)) - 1;
    while (lastDigit >= 0 && !IsDigit(name[lastDigit])) lastDigit--;
    // With no digit at all the start of the name is returned, and AdvanceVolumeName then
    // increments that first character.
    if (lastDigit < 0) return name;
    long p = lastDigit;
    while (p >= 0 && IsDigit(name[p])) p--;
    for (; p >= 0 && name[p] != '.'; p--) {
        if (IsDigit(name[p])) {
            // A second group of digits in the same segment: the earlier one counts when the name
            // part has a dot before it (setup.part1of3.kvo).
            const char* firstDot = FindCharScan(NamePart(name), '.');
            // In "setup.part1of3.kvo" the '1' is found left of "3", and the dot after "setup" lies
            // before it, so the '1' is returned.
            if (firstDot != nullptr && firstDot < name + p) return name + p;
            return name + lastDigit;
        }
    }
    return name + lastDigit;
}

// Room for the next name before its length is checked against PATH_LIMIT.
constexpr size_t VOLUME_NAME_SLACK = 8;

bool AdvanceVolumeName(char* name, bool oldNumbering) {
    // The slack lets an added extension or a carried digit fit before the length check.
    char next[PATH_LIMIT + VOLUME_NAME_SLACK];
    TextCopyBounded(next, name, PATH_LIMIT);
    char* dot = ExtensionDot(next);
    if (dot == nullptr) {
        TextAppend(next, ".kvo");
        dot = ExtensionDot(next);
    } else if (dot[1] == 0) {
        TextAppend(next, "kvo");
    } else if (CompareNoCase(dot + 1, "exe") == 0 || CompareNoCase(dot + 1, "sfx") == 0) {
        TextCopy(dot + 1, "kvo");
    }
    // ".kvo" becomes ".k00" and ".k00" becomes ".k01". ".k99" carries into the first extension
    // character, giving ".l00"; a '9' there turns into 'A'.
    if (oldNumbering) {
        if (IsDigit(dot[2]) && IsDigit(dot[3])) {
            char* p = dot + 3;
            for (;;) {
                if (p == dot + 1) {
                    *p = *p == '9' ? 'A' : static_cast<char>(*p + 1);
                    break;
                }
                if (*p < '9') {
                    (*p)++;
                    break;
                }
                *p-- = '0';
            }
        } else {
            // dot[1] is not the terminator: the extension was completed above.
            TextCopy(dot + 2, "00");
        }
    } else {
        char* p = VolumeDigitPos(next);
        if (!IsDigit(*p)) {
            (*p)++;
        } else {
            for (;;) {
                if (*p < '9') {
                    (*p)++;
                    break;
                }
                *p = '0';
                // When the carry passes the leftmost digit, a '1' is inserted before it, so
                // "part99" becomes "part100".
                if (p > next && IsDigit(p[-1])) {
                    p--;
                } else {
                    MoveBytes(p + 1, p, TextLength(p) + 1);
                    *p = '1';
                    break;
                }
            }
        }
    }
    // A name that no longer fits leaves name unchanged.
    if (TextLength(next) >= static_cast<size_t>(PATH_LIMIT)) return false;
    TextCopy(name, next);
    return true;
}

// ---- Creatable names ---------------------------------------------------------------------------

static bool IsBadNameChar(uint8_t c) { return c < 32 || FindByte("?*<>|\"", static_cast<char>(c)) != nullptr; }

bool IsCreatableName(const char* name) {
    // A colon is allowed only in the first two bytes, as in "C:".
    if (name[0] != 0 && name[1] != 0 && FindByte(name + 2, ':') != nullptr) return false;
    for (const char* p = name; *p != 0; p = CharStep(p)) {
        if (static_cast<uint8_t>(*p) < 32) return false;
    }
    return name[0] != 0 && FindAnyByte(name, "?*<>|\"") == nullptr;
}

void ReplaceBadNameChars(char* name) {
    for (char* p = name; *p != 0; p = const_cast<char*>(CharStep(p))) {
        // A bad byte becomes '_' rather than failing, and a colon in the first two bytes is kept.
        if (IsBadNameChar(static_cast<uint8_t>(*p)) || (IsColon(*p) && p - name >= 2)) *p = '_';
    }
}

void ForwardToBackSlashes(char* path) {
    for (char* p = path; *p != 0; p = const_cast<char*>(CharStep(p))) {
        if (*p == '/') *p = '\\';
    }
}

bool StartsWithDriveLetter(const char* path) {
    if (path[0] == 0) return false;
    // OemUpperChar makes "c:" count as a drive as well.
    uint8_t upper = OemUpperChar(static_cast<uint8_t>(path[0]));
    return upper >= 'A' && upper <= 'Z' && IsColon(path[1]);
}

// Out receives "X:\" with the letter as given, "\\srv\share\" with its separator, or "\\srv\share"
// when no separator follows. For "\\srv" or a relative path it stays empty.
void CopyRootPart(const char* path, char* out) {
    out[0] = 0;
    if (StartsWithDriveLetter(path)) {
        out[0] = path[0];
        TextCopy(out + 1, ":\\");
        return;
    }
    if (path[0] != '\\' || path[1] != '\\') return;
    const char* serverEnd = FindByte(path + 2, '\\');
    if (serverEnd == nullptr) return;
    const char* shareEnd = FindByte(serverEnd + 1, '\\');
    size_t length = shareEnd != nullptr ? static_cast<size_t>(shareEnd - path) + 1 : TextLength(path);
    if (length > static_cast<size_t>(PATH_LIMIT - 1)) length = PATH_LIMIT - 1;
    MoveBytes(out, path, length);
    out[length] = 0;
}

// Succeeds only when the UTF-8 text survives a round trip through the wide form unchanged and
// WideToAnsi succeeds.
bool Utf8ToFileNames(const char* utf8, char* narrow, WideChar* wide) {
    // Utf8ToWide stops at an invalid sequence or where room ends; converting back shows either.
    Utf8ToWide(utf8, wide, PATH_LIMIT);
    // A UTF-16 unit takes at most three UTF-8 bytes, so this buffer holds the converted name.
    char back[PATH_LIMIT * 3];
    if (!WideToUtf8(wide, back, sizeof(back)) || TextLength(back) != TextLength(utf8) ||
        SameBytes(back, utf8, TextLength(utf8)) != 0) {
        return false;
    }
    return WideToAnsi(wide, narrow, PATH_LIMIT);
}
