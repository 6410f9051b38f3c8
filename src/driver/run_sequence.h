// driver/run_sequence.h - the order of the installation, inside the start dialog or without a
// window.
//
// The script is read and its phase 7 run before any window. The start dialog's initialization
// runs phases 0, 3 (license) and 1; its Install command prepares the destination and runs phases
// 5 and 2, the extraction and phase 6. A run in silent mode 1 carries out the same steps with no
// dialog. Phase 4 runs after the dialog has closed, from the process entry.
#pragma once

#include "driver/script/script_runner.h"
#include "ui/win32/start_dialog.h"

// The module's side of the script commands.
extern const ScriptHost MODULE_SCRIPT_HOST;

// The steps the start dialog carries out, with the HTML views of the start and the license dialog.
StartDialogSteps StartDialogStepsFor(HtmlView* startView, HtmlView* licenseView);

// Reads the script, runs its phase 7, then the steps: in the start dialog, or without a window in
// silent mode 1. False when the dialog could not be created, and nothing was installed.
bool RunStartSteps(const StartDialogSteps* steps);
