// driver/setup_programs.cpp - setup programs, deletion before extraction, the temporary folder's
// end.
#include "driver/setup_programs.h"

#include <windows.h>

#include <shellapi.h>

#include "driver/destination.h"
#include "driver/script/command_rules.h"
#include "driver/script/installer_state.h"
#include "interaction/run_state.h"
#include "platform/dir_scan.h"
#include "platform/file_moves.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/text.h"
#include "ui/win32/start_dialog.h"

namespace {

// Ask for the process handle, connect network drives, wait for DDE conversations, and let the
// first attempt fail without the shell's error box.
constexpr ULONG EXECUTE_MASK =
    SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
static_assert(EXECUTE_MASK == 0x5C0, "the shell execution flags");
constexpr DWORD INPUT_IDLE_WAIT_MS = 2000;
constexpr DWORD PROCESS_POLL_MS = 100;

bool NameExistsOnDisk(const char* name) {
    return FileExists(name, nullptr);
}

bool CurrentFolder(char* out) {
    const DWORD length = GetCurrentDirectoryA(PATH_LIMIT, out);
    if (length == 0 || length >= static_cast<DWORD>(PATH_LIMIT)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Deletes a folder with everything in it through the shell, without questions or progress.
void DeleteFolderTree(const char* folder) {
    char from[PATH_LIMIT + 1];  // the shell takes a list that ends with an empty name
    if (!TextCopyBounded(from, folder, PATH_LIMIT)) return;
    from[TextLength(from) + 1] = '\0';
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationA(&operation);
}

// Waits for a started program with the start dialog hidden. Messages that arrive meanwhile are
// taken off the queue unhandled: the dialog must not react to anything while it is hidden.
void WaitForProgram(HANDLE process) {
    HWND dialog = g_startDialog.window;
    const bool hidden = dialog != nullptr && IsWindowVisible(dialog);
    if (hidden) ShowWindow(dialog, SW_HIDE);
    WaitForInputIdle(process, INPUT_IDLE_WAIT_MS);
    MSG message;
    while (WaitForSingleObject(process, PROCESS_POLL_MS) == WAIT_TIMEOUT)
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    if (hidden) ShowWindow(dialog, SW_SHOW);
}

}  // namespace

void RunSetupProgram(char* commandLine, bool isPresetup) {
    const SetupCommand command =
        SplitSetupCommand(commandLine, g_installer.commandTail, NameExistsOnDisk);
    char name[PATH_LIMIT];
    TextCopyBounded(name, command.name, PATH_LIMIT);
    if (FileExists(name, nullptr)) {
        FullPathOf(name, name);
    } else if (isPresetup) {
        char withExe[PATH_LIMIT];
        TextCopyBounded(withExe, name, PATH_LIMIT);
        if (!TextAppendBounded(withExe, ".exe", PATH_LIMIT) || !FileExists(withExe, nullptr))
            return;
    }

    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "the 32-bit structure");
    info.fMask = EXECUTE_MASK;
    info.lpVerb = IsSetupInformation(name) ? "Install" : nullptr;
    info.lpFile = name;
    info.lpParameters = command.parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) {
        // Once more with the name as the script wrote it. Still without the shell's error box: a
        // program that cannot be started is skipped silently, and an unattended install must not
        // stop at a box nobody sees.
        info.lpFile = commandLine;
        if (!ShellExecuteExA(&info)) return;
    }
    if (info.hProcess != nullptr) {
        if (g_installer.tempMode || isPresetup) WaitForProgram(info.hProcess);
        CloseHandle(info.hProcess);
    }
    const int pauseMs = SetupPauseMs(name, g_installer.tempMode, isPresetup);
    if (pauseMs > 0) Sleep(static_cast<DWORD>(pauseMs));
}

void DeleteMatching(const char* mask) {
    if (!DeleteMaskStaysInside(mask)) return;
    char folder[PATH_LIMIT];
    if (!CurrentFolder(folder)) return;
    char pattern[PATH_LIMIT];
    TextCopy(pattern, folder);
    if (!AppendBackslash(pattern, PATH_LIMIT) || !TextAppendBounded(pattern, mask, PATH_LIMIT))
        return;

    DirScanner scanner;
    scanner.SetMask(pattern);
    FoundFile found;
    while (scanner.Next(found)) {
        ClearAttributes(found.name, found.wideName);
        // NT 4's shell cannot delete a folder tree reliably; there folders stay.
        if (found.isFolder && NtPlatformMajor() != 4) {
            if (!FolderDeletionAllowed(folder, mask)) break;
            DeleteFolderTree(found.name);
        }
        if (!FileExists(found.name, found.wideName)) continue;
        if (DeleteByName(found.name, found.wideName)) continue;
        // In use: out of the way now, deleted when Windows restarts.
        char renamed[PATH_LIMIT];
        if (!RenameTargetForInUse(found.name, NameExistsOnDisk, renamed)) continue;
        if (MoveByName(found.name, renamed) && NtPlatformMajor() != 0)
            MoveFileExA(renamed, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

void RemoveTempFolder() {
    char folder[PATH_LIMIT];
    if (!CurrentFolder(folder) || g_installer.keepTempFolder || !IsTempFolderName(folder)) return;
    // Only the folder this run made: a fatal error before Install leaves the user's own current
    // folder current, and its name alone proves nothing.
    if (CompareNoCase(folder, ChosenTempFolder()) != 0) return;
    if (!SetCurrentDirectoryA("..")) return;
    DeleteFolderTree(folder);
}
