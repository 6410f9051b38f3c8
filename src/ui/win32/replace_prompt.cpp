// ui/win32/replace_prompt.cpp - "REPLACEFILEDLG" and "RENAMEDLG": an extracted file meets an
// existing one.
//
// The prompt shows both files side by side: the existing one with its icon, size and time from the
// file system, the archived one with the same icon and the size and DOS time from its header. The
// DOS time is already local time; the file system's is converted.
#include <windows.h>

#include <shellapi.h>

#include "interaction/front_end.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/win32/dialog_front_end.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/format_number.h"
#include "ui/win32/start_dialog.h"

namespace {

constexpr char REPLACE_DIALOG[] = "REPLACEFILEDLG";
constexpr char RENAME_DIALOG[] = "RENAMEDLG";

// Controls of "REPLACEFILEDLG".
constexpr int REPLACE_NAME = 101;
constexpr int EXISTING_ICON = 102;
constexpr int ARCHIVED_ICON = 103;
constexpr int EXISTING_SIZE = 104;
constexpr int ARCHIVED_SIZE = 105;
constexpr int EXISTING_TIME = 106;
constexpr int ARCHIVED_TIME = 107;
constexpr int BUTTON_YES = 108;
constexpr int BUTTON_NO = 109;
constexpr int BUTTON_RENAME = 110;
constexpr int BUTTON_YES_TO_ALL = 111;
constexpr int BUTTON_NO_TO_ALL = 112;
constexpr int BUTTON_CANCEL = 113;

// Controls of "RENAMEDLG".
constexpr int OLD_NAME = 101;
constexpr int NEW_NAME = 102;

// Passed by address as the WM_INITDIALOG parameter; it lives on the stack of ShowReplacePrompt,
// which stays in DialogBoxParamA for as long as the dialog exists.
struct ArchivedFile {
    const char* name;
    uint32_t size;
    uint32_t dosTime;  // date in the high 16 bits, time in the low 16 bits
};

// "modified on <date> <time>" with the user's date format and time format without seconds.
void ShowTime(HWND dialog, int id, const FILETIME& localTime) {
    SYSTEMTIME time;
    // If the conversion fails, the control keeps its template text.
    if (!FileTimeToSystemTime(&localTime, &time)) return;
    char date[64];
    char clock[64];
    // If formatting fails, that part is left empty, so the line still shows the label and the
    // rest.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof(date)) == 0)
        date[0] = '\0';
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock)) ==
        0)
        clock[0] = '\0';
    char text[FORMAT_LIMIT];
    FormatText(text, "%s %s %s", LoadText(MSG_MODIFIED_ON), date, clock);
    SetDlgItemTextA(dialog, id, text);
}

void ShowSize(HWND dialog, int id, uint32_t size) {
    char number[FORMATTED_NUMBER_BYTES];
    FormatNumber(size, number);
    char text[FORMAT_LIMIT];
    FormatText(text, "%s %s", number, LoadText(MSG_BYTES));
    SetDlgItemTextA(dialog, id, text);
}

void InitializeReplaceDialog(HWND dialog, const ArchivedFile& archived) {
    char name[PATH_LIMIT];
    // The converted, bounded copy is the name shown and the path that the shell icon lookup and
    // the file search both use.
    TextCopyBounded(name, archived.name, sizeof(name));
    ForwardToBackSlashes(name);
    SetDlgItemTextA(dialog, REPLACE_NAME, name);

    SHFILEINFOA shellInfo = {};
    // The zero-initialised struct leaves hIcon null when the lookup fails. Otherwise the icon
    // belongs to this dialog until ReplaceDialogProc destroys it.
    SHGetFileInfoA(name, 0, &shellInfo, sizeof(shellInfo), SHGFI_ICON);
    SendDlgItemMessageA(dialog, EXISTING_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(shellInfo.hIcon), 0);

    WIN32_FIND_DATAA existing;
    HANDLE search = FindFirstFileA(name, &existing);
    // No existing entry found: the existing time and size, and the whole archived column (icon,
    // time, size), keep their template contents.
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    const bool isFolder = (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    FILETIME localTime;
    if (FileTimeToLocalFileTime(&existing.ftLastWriteTime, &localTime))
        ShowTime(dialog, EXISTING_TIME, localTime);
    // Only the low 32 bits of the size are shown. A folder gets no existing size.
    if (!isFolder) ShowSize(dialog, EXISTING_SIZE, existing.nFileSizeLow);

    // The archived file gets the same icon handle as the existing one, so a single DestroyIcon
    // later covers both controls.
    SendDlgItemMessageA(dialog, ARCHIVED_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(shellInfo.hIcon), 0);
    FILETIME archivedTime;
    // No local-time conversion is done, since the DOS time is already local. For example, dosTime
    // 0x12345678 splits into date word 0x1234 and time word 0x5678.
    if (DosDateTimeToFileTime(static_cast<WORD>(archived.dosTime >> 16),
                              static_cast<WORD>(archived.dosTime), &archivedTime))
        ShowTime(dialog, ARCHIVED_TIME, archivedTime);
    // For a folder, the archived size appears only when it is nonzero.
    if (!isFolder || archived.size != 0) ShowSize(dialog, ARCHIVED_SIZE, archived.size);
}

// Escape and the close box arrive as IDCANCEL and count as Cancel. Any other command maps to
// NotShown, which the dialog procedure ignores.
ReplaceChoice ChoiceOf(int command) {
    switch (command) {
    case BUTTON_YES:
        return ReplaceChoice::Yes;
    case BUTTON_NO:
        return ReplaceChoice::No;
    case BUTTON_YES_TO_ALL:
        return ReplaceChoice::YesToAll;
    case BUTTON_RENAME:
        return ReplaceChoice::Rename;
    case BUTTON_CANCEL:
    case IDCANCEL:
        return ReplaceChoice::Cancel;
    case BUTTON_NO_TO_ALL:
        return ReplaceChoice::NoToAll;
    default:
        return ReplaceChoice::NotShown;
    }
}

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // DialogHook sees every message, with the template name, before this procedure handles it.
    DialogHook(dialog, message, wParam, REPLACE_DIALOG);
    switch (message) {
    case WM_INITDIALOG:
        InitializeReplaceDialog(dialog, *reinterpret_cast<const ArchivedFile*>(lParam));
        return TRUE;
    case WM_COMMAND: {
        const ReplaceChoice choice = ChoiceOf(LOWORD(wParam));
        if (choice == ReplaceChoice::NotShown) break;
        // Both icon controls show the one icon the shell gave.
        HICON icon =
            reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, EXISTING_ICON, STM_GETICON, 0, 0));
        if (icon != nullptr) DestroyIcon(icon);
        // The dialog result is the choice's enum value, which ShowReplacePrompt range-checks.
        EndDialog(dialog, static_cast<INT_PTR>(choice));
        return TRUE;
    }
    default:
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, wParam, RENAME_DIALOG);
    switch (message) {
    case WM_INITDIALOG:
        // The caller's buffer is kept in the dialog so the IDOK handler can write the new name
        // into it.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetDlgItemTextA(dialog, OLD_NAME, reinterpret_cast<const char*>(lParam));
        SetDlgItemTextA(dialog, NEW_NAME, reinterpret_cast<const char*>(lParam));
        // The user came to type the new name: start there, with the old one selected.
        SetFocus(GetDlgItem(dialog, NEW_NAME));
        SendDlgItemMessageA(dialog, NEW_NAME, EM_SETSEL, 0, -1);
        // FALSE keeps the focus set above; TRUE would let the dialog manager move it to its
        // default control.
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
            // Up to RENAME_LIMIT bytes are written, so the caller's buffer must hold that many.
            GetDlgItemTextA(dialog, NEW_NAME, name, RENAME_LIMIT);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

// The prompt is owned by the start dialog's window, which is null when there is none.
ReplaceChoice ShowReplacePrompt(const char* name, uint32_t newSize, uint32_t newTime) {
    const ArchivedFile archived = {name, newSize, newTime};
    const INT_PTR result =
        DialogBoxParamA(GetModuleHandleA(nullptr), REPLACE_DIALOG, g_startDialog.window,
                        ReplaceDialogProc, reinterpret_cast<LPARAM>(&archived));
    // Any result outside Yes through NoToAll becomes NotShown, including -1 when the dialog could
    // not be created.
    if (result < static_cast<INT_PTR>(ReplaceChoice::Yes) ||
        result > static_cast<INT_PTR>(ReplaceChoice::NoToAll))
        return ReplaceChoice::NotShown;
    return static_cast<ReplaceChoice>(result);
}

// The buffer both supplies the old name and receives the new one. The result is true only when OK
// ended the dialog; on Cancel the buffer is left unchanged.
bool ShowRenamePrompt(char* name) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), RENAME_DIALOG, g_startDialog.window,
                           RenameDialogProc, reinterpret_cast<LPARAM>(name)) == 1;
}
