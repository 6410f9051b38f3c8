// ui/win32/license_dialog.h - the license dialog: the license text with Accept and Decline.
#pragma once

#include <windows.h>

class HtmlView;

constexpr int LICENSE_TEXT = 101;
constexpr int LICENSE_LOGO = 102;

// Runs "LICENSEDLG" owned by owner. When it opens it shows logo (may be null) and calls
// runLicensePhase, which sets the dialog's title and returns the license text (MemAlloc'd, freed
// by the dialog) or null; the license text is shown through view, and without one the dialog
// closes at once as accepted. Returns 1 for Accept, 0 for Decline.
INT_PTR RunLicenseDialog(HWND owner, HBITMAP logo, HtmlView* view,
                         char* (*runLicensePhase)(HWND dialog));
