// ui/win32/license_dialog.cpp - the license dialog: the license text with Accept and Decline.
#include "ui/win32/license_dialog.h"

#include <richedit.h>

#include "platform/memory.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/html_view.h"

namespace {

constexpr char DIALOG_NAME[] = "LICENSEDLG";
constexpr LPARAM LICENSE_TEXT_LIMIT = 65536;

struct LicenseDialogParams {
    HBITMAP logo;
    HtmlView* view;
    char* (*runLicensePhase)(HWND dialog);
};

// Returns whether the dialog stays open for an answer.
bool InitializeDialog(HWND dialog, const LicenseDialogParams* params) {
    if (params->logo != nullptr)
        SendDlgItemMessageA(dialog, LICENSE_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(params->logo));
    // Rich-edit settings; the template's plain EDIT ignores both messages.
    SendDlgItemMessageA(dialog, LICENSE_TEXT, EM_EXLIMITTEXT, 0, LICENSE_TEXT_LIMIT);
    SendDlgItemMessageA(dialog, LICENSE_TEXT, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    char* licenseText = params->runLicensePhase(dialog);
    if (licenseText == nullptr) {
        // No license text: nothing to accept.
        EndDialog(dialog, 1);
        return false;
    }
    params->view->Show(GetModuleHandleA(nullptr), GetDlgItem(dialog, LICENSE_TEXT), licenseText);
    MemFree(licenseText);
    return true;
}

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, wParam, DIALOG_NAME);
    switch (message) {
    case WM_INITDIALOG:
        if (InitializeDialog(dialog, reinterpret_cast<const LicenseDialogParams*>(lParam))) {
            // Focus on Accept: a focused text area would show the whole license selected.
            SetFocus(GetDlgItem(dialog, IDOK));
            return FALSE;
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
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

INT_PTR RunLicenseDialog(HWND owner, HBITMAP logo, HtmlView* view,
                         char* (*runLicensePhase)(HWND dialog)) {
    LicenseDialogParams params = {logo, view, runLicensePhase};
    return DialogBoxParamA(GetModuleHandleA(nullptr), DIALOG_NAME, owner, LicenseDialogProc,
                           reinterpret_cast<LPARAM>(&params));
}
