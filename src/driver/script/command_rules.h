// driver/script/command_rules.h - the text rules of the commands that act on folders and programs.
//
// Everything here works on strings only: where a rule needs to know whether a file exists, the
// caller passes the test as a function, so the module asks the file system and the tests a list.
// Every output buffer is PATH_LIMIT bytes unless said otherwise, and longer results are cut there.
#pragma once

#include "driver/script/script_reader.h"
#include "platform/base.h"

// Whether a file or folder of this name exists (relative names against the current folder).
using NameExists = bool (*)(const char* name);

// ---- Destination ------------------------------------------------------------------------------

// The folder a "Path" value names: ".\X" is X relative to the current folder; "\X", "\\server\X"
// and "C:X" are taken as they are; anything else goes under the Program Files folder, which
// readProgramFiles (may be null) fetches into its buffer and returns false when it cannot; then the
// value stays relative. A leading double quote and a closing one at the very end are dropped.
void ResolvePathValue(const char* value, bool (*readProgramFiles)(char* out, int outBytes),
                      char* out);

// The registry value name under which the folder chosen for path is remembered: path with every
// ":", "\" and "/" replaced by "%".
void RegistryValueName(const char* path, char* out);

// Appends "\" unless path (bytes long) already ends in one; an empty path becomes "\". False when
// there is no room.
bool AppendBackslash(char* path, int bytes);

// Turns each "\n" pair into a line feed and each "\\" pair into one backslash, in place.
void UnescapeQuestion(char* text);

// The question and the caption of a "TempMode" value (SCRIPT_LINE_LIMIT bytes each): without a
// comma, "question@caption"; otherwise the first two arguments.
void SplitTempModeQuestion(const char* value, ScriptArguments arguments, char* question,
                           char* caption);

// The prefix of temporary destination folders.
constexpr char TEMP_FOLDER_PREFIX[] = "KvoSFX";

// The first free temporary destination tempFolder + "KvoSFX" + n, n counting from 0. tempFolder
// ends in a backslash. False when no free name was found.
bool FirstFreeTempFolder(const char* tempFolder, NameExists exists, char* out);

// Whether folder's last component begins with "KvoSFX" (in any case).
bool IsTempFolderName(const char* folder);

// ---- Setup programs ---------------------------------------------------------------------------

// A "Setup" or "Presetup" command line split into the program or document and its parameters.
struct SetupCommand {
    const char* name;        // points into the command line
    const char* parameters;  // points into the command line; null when there are none
};

// Appends the module's command-line tail (with a space between unless it begins with one) to
// commandLine (SCRIPT_LINE_LIMIT bytes) and splits it in place: a double-quoted name may hold
// spaces, otherwise the name ends at the first space. An unquoted name that names no existing file
// is extended to the longest run up to a later space that does, so that an unquoted
// "C:\Program Files\App\setup.exe" starts that program and never "C:\Program".
SetupCommand SplitSetupCommand(char* commandLine, const char* tail, NameExists exists);

// Whether name is a setup information file, started with the verb "Install".
bool IsSetupInformation(const char* name);

// The pause after starting name: none after a program (".exe"), else 7000 ms for "Setup" in temp
// mode (the document's program still needs the temporary folder), 200 ms for "Presetup" and
// 1000 ms for "Setup".
int SetupPauseMs(const char* name, bool tempMode, bool isPresetup);

// ---- Delete -----------------------------------------------------------------------------------

// Whether a "Delete" mask stays inside the destination folder: not empty, no drive, no root and
// no ".." component. Masks that fail are not carried out.
bool DeleteMaskStaysInside(const char* mask);

// Whether a folder matched by mask may be deleted under currentFolder: not when currentFolder is a
// drive or share root (or shorter than 4 characters) and mask holds a wildcard.
bool FolderDeletionAllowed(const char* currentFolder, const char* mask);

// The first name path + "." + n + ".tmp" (n from 0) that does not exist, for a file that is in use
// and can only be deleted at the next restart. False when none was found.
bool RenameTargetForInUse(const char* path, NameExists exists, char* out);

// ---- Shortcuts --------------------------------------------------------------------------------

// The shell folder id for the kind character of "Shortcut": P programs, S start menu, T startup,
// anything else the desktop folder.
int ShortcutFolderId(char kind);
constexpr int FOLDER_PROGRAMS = 2;
constexpr int FOLDER_STARTUP = 7;
constexpr int FOLDER_START_MENU = 11;
constexpr int FOLDER_DESKTOP = 16;

// Splits the target argument of "Shortcut" into the target file and its parameters (both
// SCRIPT_LINE_LIMIT bytes): "\"file\" params", or the longest run up to a space or "/" that names
// an existing file followed by its parameters, or the whole argument.
void SplitShortcutTarget(const char* argument, NameExists exists, char* target, char* parameters);

// The shortcut file: folder + "\" + subfolder + "\" (when subfolder is set) + the name part of
// linkName, or of target when linkName is empty (the split target, so that neither its parameters
// nor its quotes become part of the file name), with ".lnk" appended unless it already ends so.
// folderOut receives the folder the shortcut goes into. False when the path is too long.
bool ShortcutPath(const char* folder, const char* subfolder, const char* linkName,
                  const char* target, char* out, char* folderOut);
