// driver/destination.cpp - the default destination folder, the remembered one, temporary folders.
#include "driver/destination.h"

#include "driver/script/command_rules.h"
#include "driver/script/installer_state.h"
#include "interaction/run_state.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "ui/win32/start_dialog.h"

namespace {

// Subkey of HKEY_CURRENT_USER holding the remembered destinations, one value per default path,
// named by RegistryValueName.
constexpr char SAVED_PATHS_KEY[] = "Software\\Zovex SFX";
constexpr char WINDOWS_VERSION_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// The folder ApplyTempMode picked, returned by ChosenTempFolder; empty until one is picked or when
// none was free.
char g_tempFolder[PATH_LIMIT];

// Reads a string value into out (outBytes). The registry does not promise a terminator, and the
// value may be of another type or longer than the buffer: only a REG_SZ or REG_EXPAND_SZ that fits
// with its terminator is taken.
bool ReadRegistryText(HKEY root, const char* keyName, const char* valueName, char* out,
                      int outBytes) {
    HKEY key;
    if (RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char data[PATH_LIMIT + 1];
    DWORD type = 0;
    // At most PATH_LIMIT bytes are asked for, one less than data holds; a longer value makes the
    // query fail, so it is rejected.
    DWORD size = PATH_LIMIT;
    const LONG result =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    // Closed before the checks, so every return path releases the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    data[size] = '\0';  // size <= PATH_LIMIT: the spare byte is always there
    return TextCopyBounded(out, data, static_cast<size_t>(outBytes));
}

// Given to ResolvePathValue as the way to look up the Program Files folder.
bool ReadProgramFiles(char* out, int outBytes) {
    return ReadRegistryText(HKEY_LOCAL_MACHINE, WINDOWS_VERSION_KEY, "ProgramFilesDir", out,
                            outBytes);
}

bool NameExistsOnDisk(const char* name) {
    return FileExists(name, nullptr);
}

}  // namespace

void ApplyPathCommand(void*, const char* value) {
    char folder[PATH_LIMIT];
    // scriptPath keeps the resolved default before LoadSavedDestination may swap folder for the
    // remembered one, so that SaveDestination later stores under the default's value name.
    ResolvePathValue(value, ReadProgramFiles, folder);
    TextCopy(g_installer.scriptPath, folder);
    LoadSavedDestination(folder);

    SetDestinationText(folder);
    // The default stays among the drop-down entries even when the box shows a remembered folder.
    AddDestinationChoice(g_installer.scriptPath);
    if (SameText(folder, g_installer.scriptPath) != 0) AddDestinationChoice(folder);
}

void LoadSavedDestination(char* folder) {
    if (!g_installer.savePath) return;
    char valueName[PATH_LIMIT];
    RegistryValueName(folder, valueName);
    char saved[PATH_LIMIT];
    // An empty remembered value counts as none and leaves folder as it was.
    if (ReadRegistryText(HKEY_CURRENT_USER, SAVED_PATHS_KEY, valueName, saved, PATH_LIMIT) &&
        saved[0] != '\0')
        TextCopy(folder, saved);
}

void SaveDestination(const char* folder) {
    if (!g_installer.savePath || g_installer.scriptPath[0] == '\0') return;
    char valueName[PATH_LIMIT];
    RegistryValueName(g_installer.scriptPath, valueName);
    HKEY key;
    // Creates the key on the first save.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   static_cast<DWORD>(TextLength(folder) + 1));
    RegCloseKey(key);
}

void ApplyTempMode(void* window, const char* value, ScriptArguments arguments) {
    HWND dialog = static_cast<HWND>(window);
    char tempFolder[PATH_LIMIT];
    const DWORD length = GetTempPathA(PATH_LIMIT, tempFolder);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; both
    // cases start from an empty folder.
    if (length == 0 || length >= static_cast<DWORD>(PATH_LIMIT)) tempFolder[0] = '\0';
    AppendBackslash(tempFolder, PATH_LIMIT);
    // With no free name, g_tempFolder is emptied and the box keeps its text.
    if (FirstFreeTempFolder(tempFolder, NameExistsOnDisk, g_tempFolder))
        SetDestinationText(g_tempFolder);
    else
        g_tempFolder[0] = '\0';

    // The folder is chosen even when no question is asked.
    if (value[0] == '\0' || g_installer.commandLineSilent) return;
    // Static: two script-line buffers are more than a dialog procedure should put on its stack.
    static char question[SCRIPT_LINE_LIMIT];
    static char caption[SCRIPT_LINE_LIMIT];
    SplitTempModeQuestion(value, arguments, question, caption);
    UnescapeQuestion(question);
    // Any answer but Yes stops the run and closes the start dialog with 1, and keepTempFolder is
    // set.
    if (MessageBoxA(dialog, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        g_installer.keepTempFolder = true;
        g_run.stopState = STOP_REQUESTED;
        CloseStartDialog(dialog, 1);
    }
}

const char* ChosenTempFolder() {
    return g_tempFolder;
}
