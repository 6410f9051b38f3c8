// driver/run_sequence.h - the order of the installation inside the start dialog.
//
// The start dialog's initialization reads the script and runs its phases 7, 0, 3 (license) and 1;
// its Install command prepares the destination and runs phases 5 and 2, the extraction and
// phase 6. Phase 4 runs after the dialog has closed, from the process entry.
#pragma once

#include "driver/script/script_runner.h"
#include "ui/win32/start_dialog.h"

// The module's side of the script commands.
extern const ScriptHost MODULE_SCRIPT_HOST;

// The steps the start dialog carries out, with the icon and the logo it shows and the HTML views
// of the start and the license dialog.
StartDialogSteps StartDialogStepsFor(HICON icon, HBITMAP logo, HtmlView* startView,
                                     HtmlView* licenseView);
