// driver/script/command_rules.cpp - the text rules of the commands that act on folders and
// programs.
#include "driver/script/command_rules.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace {

// base + decimal n + suffix into out (PATH_LIMIT bytes); false when it does not fit.
bool NumberedName(const char* base, int n, const char* suffix, char* out) {
    // Digits come out lowest first and are then reversed: n = 42 gives "24", then "42"; n = 0
    // still writes "0" because the loop body runs once.
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    char number[12];
    for (int i = 0; i < count; i++)
        number[i] = digits[count - 1 - i];
    number[count] = '\0';
    // The appends stop at the first one that does not fit.
    return TextCopyBounded(out, base, PATH_LIMIT) && TextAppendBounded(out, number, PATH_LIMIT) &&
           TextAppendBounded(out, suffix, PATH_LIMIT);
}

// Tries suffix numbers from 0 upwards; 100000 names are more than any folder holds in practice and
// keep a hostile file system from looping us forever.
constexpr int FREE_NAME_TRIES = 100000;

}  // namespace

// ---- Destination ------------------------------------------------------------------------------

void ResolvePathValue(const char* value, bool (*readProgramFiles)(char* out, int outBytes),
                      char* out) {
    const char* rest = value[0] == '"' ? value + 1 : value;
    out[0] = '\0';
    // ".\Tools" gives "Tools", relative to the current folder.
    if (rest[0] == '.' && rest[1] == '\\') {
        TextCopyBounded(out, rest + 2, PATH_LIMIT);
    } else if (rest[0] == '\\' || (rest[0] != '\0' && rest[1] == ':')) {
        TextCopyBounded(out, rest, PATH_LIMIT);
    } else {
        // When the Program Files folder cannot be read, the value is appended to an empty buffer,
        // so "Tools" stays the relative "Tools".
        if (readProgramFiles == nullptr || !readProgramFiles(out, PATH_LIMIT)) out[0] = '\0';
        if (out[0] != '\0') AppendBackslash(out, PATH_LIMIT);
        TextAppendBounded(out, rest, PATH_LIMIT);
    }
    const size_t length = TextLength(out);
    // The closing quote of a quoted value ends up last: "\"Tools\"" becomes the Program Files
    // folder, a backslash and "Tools".
    if (length > 0 && out[length - 1] == '"') out[length - 1] = '\0';
}

// "C:\Apps\X" becomes "C%%Apps%X".
void RegistryValueName(const char* path, char* out) {
    TextCopyBounded(out, path, PATH_LIMIT);
    for (char* p = out; *p != '\0'; p++) {
        if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
    }
}

bool AppendBackslash(char* path, int bytes) {
    const size_t length = TextLength(path);
    // A path that already ends in a backslash is left as it is and counts as fitting.
    if (length > 0 && path[length - 1] == '\\') return true;
    return TextAppendBounded(path, "\\", static_cast<size_t>(bytes));
}

// Working in place is possible because out never gets ahead of in: each pair shrinks to one byte.
// Any other backslash, as in "\t", is copied as it is.
void UnescapeQuestion(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; in++) {
        if (in[0] == '\\' && in[1] == 'n') {
            *out++ = '\n';
            in++;
        } else if (in[0] == '\\' && in[1] == '\\') {
            *out++ = '\\';
            in++;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

void SplitTempModeQuestion(const char* value, ScriptArguments arguments, char* question,
                           char* caption) {
    caption[0] = '\0';
    question[0] = '\0';
    if (FindByte(value, ',') == nullptr) {
        const char* at = FindByte(value, '@');
        if (at != nullptr) {
            TextCopyBounded(caption, at + 1, SCRIPT_LINE_LIMIT);
            const size_t length = static_cast<size_t>(at - value);
            MoveBytes(question, value, length);
            question[length] = '\0';
        }
    }
    // The arguments are also used when the "@" form gave an empty caption, as with "Sure?@".
    if (caption[0] == '\0') {
        TextCopyBounded(question, arguments[0], SCRIPT_LINE_LIMIT);
        TextCopyBounded(caption, arguments[1], SCRIPT_LINE_LIMIT);
    }
}

bool FirstFreeTempFolder(const char* tempFolder, NameExists exists, char* out) {
    // With tempFolder "C:\Temp\" the names tried are "C:\Temp\KvoSFX0", "C:\Temp\KvoSFX1" and so
    // on; a name too long for PATH_LIMIT ends the search with false.
    for (int n = 0; n < FREE_NAME_TRIES; n++) {
        char base[PATH_LIMIT];
        if (!TextCopyBounded(base, tempFolder, PATH_LIMIT) ||
            !TextAppendBounded(base, TEMP_FOLDER_PREFIX, PATH_LIMIT) ||
            !NumberedName(base, n, "", out))
            return false;
        if (!exists(out)) return true;
    }
    return false;
}

bool IsTempFolderName(const char* folder) {
    // Only the prefix is compared (sizeof less its terminating zero), so "KvoSFX7" and
    // "kvosfxdata" both match.
    return CompareNoCaseN(NamePart(folder), TEMP_FOLDER_PREFIX,
                          static_cast<int>(sizeof(TEMP_FOLDER_PREFIX) - 1)) == 0;
}

// ---- Setup programs ---------------------------------------------------------------------------

SetupCommand SplitSetupCommand(char* commandLine, const char* tail, NameExists exists) {
    // An empty tail adds nothing; a tail that begins with "/" gets a space before it.
    if (tail[0] != '\0') {
        if (tail[0] != ' ') TextAppendBounded(commandLine, " ", SCRIPT_LINE_LIMIT);
        TextAppendBounded(commandLine, tail, SCRIPT_LINE_LIMIT);
    }
    SetupCommand command = {commandLine, nullptr};
    if (commandLine[0] == '"') {
        // The closing quote becomes a space, which then ends the name.
        char* close = FindByte(commandLine + 1, '"');
        command.name = commandLine + 1;
        if (close == nullptr) return command;  // no closing quote: all name, no parameters
        *close = ' ';
        // The search starts on the quote just turned into a space, so it finds that same byte:
        // "\"a b.exe\" /q" gives the name "a b.exe" and the parameters " /q", leading space
        // included.
        char* space = FindByte(close, ' ');
        *space = '\0';
        command.parameters = space + 1;
        return command;
    }
    // Unquoted: the first space ends the name, unless a longer run up to a later space names an
    // existing file while the short one does not.
    char* cut = FindByte(commandLine, ' ');
    if (cut == nullptr) return command;
    *cut = '\0';
    // The line is cut only for the test and restored at once, because the loop below tests longer
    // runs of the same buffer.
    const bool shortExists = exists(commandLine);
    *cut = ' ';
    // When the first word names an existing file, no longer name is sought.
    if (!shortExists) {
        // Every later space is tried and the last run that exists wins, so the longest existing
        // name is kept: in "C:\Program Files\App\setup.exe /q" the run before " /q" is chosen.
        for (char* space = FindByte(cut + 1, ' '); space != nullptr;
             space = FindByte(space + 1, ' ')) {
            *space = '\0';
            if (exists(commandLine)) cut = space;
            *space = ' ';
        }
        if (exists(commandLine)) cut = nullptr;  // the whole line names a file with spaces
    }
    if (cut == nullptr) return command;
    *cut = '\0';
    command.parameters = cut + 1;
    return command;
}

bool IsSetupInformation(const char* name) {
    return HasExtension(name, "inf");
}

int SetupPauseMs(const char* name, bool tempMode, bool isPresetup) {
    // The ".exe" test comes first, so a program started by "Setup" in temp mode still gets no
    // pause.
    if (HasExtension(name, "exe")) return 0;
    if (tempMode && !isPresetup) return 7000;
    return isPresetup ? 200 : 1000;
}

// ---- Delete -----------------------------------------------------------------------------------

bool DeleteMaskStaysInside(const char* mask) {
    // Any colon is refused, not only a drive's, and so is a leading slash or backslash.
    if (mask[0] == '\0' || IsSlash(mask[0]) || FindByte(mask, ':') != nullptr) return false;
    const char* component = mask;
    for (const char* p = mask;; p++) {
        if (*p == '\0' || IsSlash(*p)) {
            // Only a component of exactly ".." is refused: "..data" and "..." pass, "a\..\b"
            // fails.
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == '\0') return true;
            component = p + 1;
        }
    }
}

bool FolderDeletionAllowed(const char* currentFolder, const char* mask) {
    char root[PATH_LIMIT];
    CopyRootPart(currentFolder, root);
    AppendBackslash(root, PATH_LIMIT);
    const size_t folderLength = TextLength(currentFolder);
    // A folder under 4 characters, such as "C:\", counts as a root, as does one no longer than its
    // root with a backslash appended.
    const bool atRoot = folderLength < 4 || TextLength(root) >= folderLength;
    return !(atRoot && HasWildcards(mask, nullptr));
}

bool RenameTargetForInUse(const char* path, NameExists exists, char* out) {
    // For "app.dll" the names tried are "app.dll.0.tmp", "app.dll.1.tmp" and so on.
    for (int n = 0; n < FREE_NAME_TRIES; n++) {
        char base[PATH_LIMIT];
        if (!TextCopyBounded(base, path, PATH_LIMIT) || !TextAppendBounded(base, ".", PATH_LIMIT) ||
            !NumberedName(base, n, ".tmp", out))
            return false;
        if (!exists(out)) return true;
    }
    return false;
}

// ---- Shortcuts --------------------------------------------------------------------------------

int ShortcutFolderId(char kind) {
    // The kind is upper-cased first, so "p" and "P" both give the programs folder; a zero or
    // unknown kind gives the desktop.
    switch (OemUpperChar(static_cast<uint8_t>(kind))) {
    case 'P':
        return FOLDER_PROGRAMS;
    case 'S':
        return FOLDER_START_MENU;
    case 'T':
        return FOLDER_STARTUP;
    default:
        return FOLDER_DESKTOP;
    }
}

void SplitShortcutTarget(const char* argument, NameExists exists, char* target, char* parameters) {
    parameters[0] = '\0';
    if (argument[0] == '"') {
        const char* close = FindCharMb(argument + 1, '"');
        // With no closing quote, everything after the opening one is the target and there are no
        // parameters.
        if (close == nullptr) {
            TextCopyBounded(target, argument + 1, SCRIPT_LINE_LIMIT);
            return;
        }
        const size_t length = static_cast<size_t>(close - (argument + 1));
        MoveBytes(target, argument + 1, length);
        target[length] = '\0';
        // The parameters are everything after the closing quote, a leading space included.
        TextCopyBounded(parameters, close + 1, SCRIPT_LINE_LIMIT);
        return;
    }
    TextCopyBounded(target, argument, SCRIPT_LINE_LIMIT);
    // An argument that exists as a whole is never split, even when it holds spaces.
    if (exists(target)) return;
    size_t cut = 0;
    const char* parameterStart = nullptr;
    for (const char* p = argument; *p != '\0'; p = NextCharPos(p)) {
        if (*p != ' ' && *p != '/') continue;
        const size_t length = static_cast<size_t>(p - argument);
        // The target copy is cut here only for the test and restored after it, so later, longer
        // runs are tested on the full text; the last run that exists sets the cut.
        target[length] = '\0';
        if (length > 0 && exists(target)) {
            cut = length;
            // A "/" stays at the start of the parameters, while spaces before them are skipped:
            // with only "t.exe" existing, "t.exe  /x" and "t.exe/x" both give "/x".
            if (*p == '/') {
                parameterStart = p;
            } else {
                parameterStart = p;
                while (*parameterStart == ' ')
                    parameterStart++;
            }
        }
        target[length] = *p;
    }
    // When no run exists, the target holds the whole argument again and the parameters stay empty.
    if (parameterStart == nullptr) return;
    target[cut] = '\0';
    TextCopyBounded(parameters, parameterStart, SCRIPT_LINE_LIMIT);
}

bool ShortcutPath(const char* folder, const char* subfolder, const char* linkName,
                  const char* target, char* out, char* folderOut) {
    TextCopyBounded(out, folder, PATH_LIMIT);
    // Each later append runs only while everything before it fitted, but folderOut is copied in
    // either case.
    bool fits = AppendBackslash(out, PATH_LIMIT);
    if (subfolder[0] != '\0') {
        fits = fits && TextAppendBounded(out, subfolder, PATH_LIMIT);
        fits = fits && AppendBackslash(out, PATH_LIMIT);
    }
    TextCopyBounded(folderOut, out, PATH_LIMIT);
    fits = fits &&
           TextAppendBounded(out, NamePart(linkName[0] != '\0' ? linkName : target), PATH_LIMIT);
    if (!HasExtension(out, "lnk")) fits = fits && TextAppendBounded(out, ".lnk", PATH_LIMIT);
    return fits;
}
