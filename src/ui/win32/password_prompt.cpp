// ui/win32/password_prompt.cpp - "GETPASSWORD1": the password for an encrypted file.
#include <windows.h>

#include "crypt/key_setup.h"
#include "interaction/front_end.h"
#include "ui/win32/dialog_front_end.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/start_dialog.h"

namespace {

// Runs the modal password dialog for one file, owned by the start dialog's window. The file name
// and the output buffer travel in a params struct whose address is the dialog parameter, kept in
// DWLP_USER so the OK handler can find the buffer.
constexpr char DIALOG_NAME[] = "GETPASSWORD1";
constexpr int PASSWORD_FIELD = 101;
constexpr int FILE_NAME = 102;

struct PasswordPromptParams {
    const char* fileName;
    char* out;  // PASSWORD_BYTES bytes
};

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, wParam, DIALOG_NAME);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetDlgItemTextA(dialog, FILE_NAME,
                        reinterpret_cast<const PasswordPromptParams*>(lParam)->fileName);
        // One byte fewer than the buffer, so the read on OK always fits with its terminator.
        SendDlgItemMessageA(dialog, PASSWORD_FIELD, EM_LIMITTEXT, PASSWORD_BYTES - 1, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* params =
                reinterpret_cast<PasswordPromptParams*>(GetWindowLongPtrA(dialog, DWLP_USER));
            GetDlgItemTextA(dialog, PASSWORD_FIELD, params->out, PASSWORD_BYTES);
            // The field's own copy of the typed text goes before the dialog is destroyed.
            SetDlgItemTextA(dialog, PASSWORD_FIELD, "");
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

bool ShowPasswordPrompt(const char* fileName, char* out) {
    PasswordPromptParams params = {fileName, out};
    // Emptied first: a Cancel or a failed dialog leaves an empty password, not stale bytes.
    out[0] = '\0';
    // True only when OK ended the dialog.
    return DialogBoxParamA(GetModuleHandleA(nullptr), DIALOG_NAME, g_startDialog.window,
                           PasswordDialogProc, reinterpret_cast<LPARAM>(&params)) == 1;
}
