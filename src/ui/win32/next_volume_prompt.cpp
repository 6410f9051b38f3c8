// ui/win32/next_volume_prompt.cpp - "ASKNEXTVOL": the name of the volume that comes next.
#include <windows.h>

#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/win32/browse_file.h"
#include "ui/win32/dialog_front_end.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/start_dialog.h"

namespace {

// Runs the modal dialog that asks for the next volume's name, owned by the start dialog's window.
// The caller's buffer is the dialog parameter: initialization stores it in DWLP_USER and puts its
// text into the edit field, OK copies the field back into it, and Browse offers a file chooser
// seeded from it.
constexpr char DIALOG_NAME[] = "ASKNEXTVOL";
constexpr int VOLUME_NAME = 101;
constexpr int BROWSE = 102;

// The chooser starts from the stored name, not from text typed since, with that name's name part
// as the mask; the field changes only when a file was chosen.
void OnBrowse(HWND dialog, const char* volumeName) {
    char chosen[PATH_LIMIT];
    TextCopyBounded(chosen, volumeName, sizeof(chosen));
    char mask[PATH_LIMIT];
    TextCopyBounded(mask, NamePart(volumeName), sizeof(mask));
    if (BrowseForFile(dialog, LoadText(MSG_NEXT_VOLUME), chosen, mask))
        SetDlgItemTextA(dialog, VOLUME_NAME, chosen);
}

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, wParam, DIALOG_NAME);
    // Null until WM_INITDIALOG stores the pointer, so only the command cases use it.
    auto* volumeName = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetDlgItemTextA(dialog, VOLUME_NAME, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case BROWSE:
            OnBrowse(dialog, volumeName);
            return TRUE;
        case IDOK:
            // Overwrites the caller's buffer, which must hold PATH_LIMIT bytes; longer text is cut
            // to fit with its terminator.
            GetDlgItemTextA(dialog, VOLUME_NAME, volumeName, PATH_LIMIT);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

// Only OK yields 1; Cancel and a failed DialogBoxParamA (-1) both give 0.
int ShowNextVolumePrompt(char* volumeName) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), DIALOG_NAME, g_startDialog.window,
                           NextVolumeDialogProc, reinterpret_cast<LPARAM>(volumeName)) == 1
               ? 1
               : 0;
}
