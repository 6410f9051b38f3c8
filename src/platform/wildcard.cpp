// platform/wildcard.cpp - the wildcard matcher and the path rules of file masks.
#include "platform/wildcard.h"

#include "platform/base.h"
#include "platform/paths.h"
#include "platform/text.h"

// Fold uppercases a byte through the ANSI code page, so every comparison below ignores case for
// the letters that code page knows.
static char Fold(char c) { return AnsiUpperChar(c); }

static bool MatchStar(const char* rest, const char* name);

bool MatchWildcard(const char* mask, const char* name) {
    for (;;) {
        char m = Fold(*mask);
        char c = Fold(*name);
        // The mask has ended, so it matches only if the name has ended too.
        if (m == 0) return c == 0;
        if (m == '?') {
            if (c == 0) return false;
        } else if (m == '*') {
            // The rest of the match is left to MatchStar, which tries the mask after the star at
            // later positions of the name; this loop does not go on.
            return MatchStar(mask + 1, name);
        } else if (m != c) {
            // A mask dot also matches the end of the name.
            if (m == '.' && c == 0) return MatchWildcard(mask + 1, name);
            return false;
        }
        mask++;
        name++;
    }
}

static bool MatchStar(const char* rest, const char* name) {
    // A trailing star takes whatever is left of the name, including nothing.
    if (rest[0] == 0) return true;
    const char* from = name;
    // A dot right after the star gets the DOS meanings: "*.*" selects every name, and "*." selects
    // a name with no dot or with only a final dot ("readme" but not "a.txt").
    if (rest[0] == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        if (rest[1] == 0) {
            const char* firstDot = FindByte(name, '.');
            return firstDot == nullptr || firstDot[1] == 0;
        }
        const char* dot = FindByte(name, '.');
        if (dot != nullptr) {
            // Example: "*.txt" against "a.txt": the rest has no wildcard and the name has one dot,
            // so "txt" is compared with "txt". Against "a.b.txt" the shortcut is skipped and the
            // trials start at the first dot.
            bool plainRest = FindAnyByte(rest + 1, "*?") == nullptr;
            bool oneDot = FindByte(dot + 1, '.') == nullptr;
            if (plainRest && oneDot) return CompareNoCase(dot + 1, rest + 1) == 0;
            from = dot;
        }
    }
    // Each later position of the name is tried in turn, each trial recursing through
    // MatchWildcard.
    for (const char* p = from; *p != 0; p++) {
        if (MatchWildcard(rest, p)) return true;
    }
    return false;
}

// The reserved prefix of names that are never selected.
static const char RESERVED_PREFIX[] = "__kvo_";

bool MatchPath(const char* mask, const char* path) {
    int maskLength = static_cast<int>(TextLength(mask));
    // A mask that is a leading part of the path, ending at a separator or at the path's end,
    // selects it: "docs" selects "docs" and "docs\a.txt" but not "docsx".
    if (CompareNoCaseN(path, mask, maskLength) == 0) {
        char after = path[maskLength];
        if (after == 0 || IsSlash(after)) return true;
    }
    char maskFolder[PATH_LIMIT];
    char pathFolder[PATH_LIMIT];
    CopyFolderPart(mask, maskFolder);
    CopyFolderPart(path, pathFolder);
    const char* maskName = NamePart(mask);
    const char* pathName = NamePart(path);
    // A mask equal to the path's folder part selects the entries directly in that folder.
    if (CompareNoCase(mask, pathFolder) == 0) return true;
    // With a wildcard in the folder part the whole mask is matched against the whole path, so `*`
    // can span separators.
    if (HasWildcards(maskFolder, nullptr)) return MatchWildcard(mask, path);
    if (HasWildcards(mask, nullptr)) {
        int folderLength = static_cast<int>(TextLength(maskFolder));
        // With wildcards only in the name, the mask's folder must lead the path's folder; an empty
        // mask folder lets every folder through.
        if (folderLength != 0 && CompareNoCaseN(pathFolder, maskFolder, folderLength) != 0) return false;
    } else if (CompareNoCase(maskFolder, pathFolder) != 0) {
        return false;
    }
    // Reserved names are turned away before the name part is matched.
    if (CompareNoCaseN(pathName, RESERVED_PREFIX, sizeof(RESERVED_PREFIX) - 1) == 0) return false;
    return MatchWildcard(maskName, pathName);
}
