// driver/run_sequence.cpp - the order of the installation, inside the start dialog or without a
// window.
#include "driver/run_sequence.h"

#include "driver/destination.h"
#include "driver/script/installer_state.h"
#include "driver/setup_programs.h"
#include "driver/shortcuts.h"
#include "extract/comment_reader.h"
#include "extract/extraction.h"
#include "interaction/error_report.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "ui/win32/license_dialog.h"
#include "ui/win32/start_dialog.h"

namespace {

// Bytes of the default installer text: six string-table lines, each after one space.
constexpr int DEFAULT_TEXT_BYTES = 6 * 256 + 8;

HtmlView* g_licenseView;

// The script's title goes to the start dialog (null: the one that is not open yet) or to the
// license dialog.
void SetWindowTitle(void* window, const char* title) {
    if (window == nullptr)
        SetStartTitle(title);
    else
        SetWindowTextA(static_cast<HWND>(window), title);
}

// The license phase; the license text it set goes to the license dialog.
char* RunLicensePhase(HWND dialog) {
    RunScript(MODULE_SCRIPT_HOST, dialog, g_installer.script, PhaseLicense);
    char* licenseText = g_installer.licenseText;
    g_installer.licenseText = nullptr;
    return licenseText;
}

bool HasScript() {
    return g_installer.scriptLength != 0;
}

// After a fatal error: the temporary destination goes, if the run made one.
void RemoveTempDestination() {
    if (g_installer.tempMode) RemoveTempFolder();
}

void ShowDefaultText(HWND dialog) {
    char text[DEFAULT_TEXT_BYTES];
    text[0] = '\0';
    for (int id = MSG_DEFAULT_TEXT_FIRST; id <= MSG_DEFAULT_TEXT_LAST; id++) {
        TextAppendBounded(text, " ", sizeof(text));
        TextAppendBounded(text, LoadText(id), sizeof(text));
    }
    if (g_installer.silentMode == 0) ShowStartText(dialog, text);
}

void InstallRun(HWND dialog, char* destination);

// Before the dialog is on screen (dialog null: a silent run that has none): the script's settings
// and texts, the license, then a silent start presses Install by itself.
void InitializeRun(HWND dialog) {
    const bool hasScript = g_installer.scriptLength > 0;
    // A line written while the script was read (an error) takes the place of the default text.
    if (!g_startDialog.textShown) ShowDefaultText(dialog);
    if (hasScript) {
        RunScript(MODULE_SCRIPT_HOST, dialog, g_installer.script, PhasePrepare);
        if (g_installer.installText != nullptr && g_installer.silentMode == 0) {
            ShowStartText(dialog, g_installer.installText);
            MemFree(g_installer.installText);
            g_installer.installText = nullptr;
        }
        if (g_installer.silentMode != 1 &&
            RunLicenseDialog(dialog, StartDialogLogo(), g_licenseView, RunLicensePhase) == 0) {
            g_run.stopState = STOP_REQUESTED;
            CloseStartDialog(dialog, 1);
            return;
        }
        RunScript(MODULE_SCRIPT_HOST, dialog, g_installer.script, PhaseAccepted);
    }
    if (g_installer.silentMode == 2) EnableItem(dialog, START_DESTINATION, false);
    if (g_installer.tempMode) {
        EnableItem(dialog, START_BROWSE, false);
        EnableItem(dialog, START_DESTINATION, false);
    }
    if (g_installer.silentMode != 0 && g_run.stopState == STOP_NONE) {
        // Silent mode 1 installs with no dialog; the others once it is on screen.
        if (dialog == nullptr) {
            char destination[PATH_LIMIT];
            GetDestinationText(destination);
            InstallRun(nullptr, destination);
        } else {
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        }
    }
}

void ReportInaccessibleDestination(HWND dialog, const char* destination) {
    g_errorReport.RecordCode(ExitCode::NonFatal);
    // FormatText writes at most FORMAT_LIMIT bytes; the buffer holds more than that.
    char text[2 * PATH_LIMIT];
    FormatText(text, "\"%s\"\n%s", destination, LoadText(MSG_FOLDER_NOT_ACCESSIBLE));
    MessageBoxA(dialog, text, LoadText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    g_run.errorCount++;
    CloseStartDialog(dialog, 0);
}

void ShowSummary(HWND dialog) {
    int id = MSG_ERRORS_SUMMARY;
    if (g_errorReport.exitCode == ExitCode::CreateFailed)
        id = MSG_CREATE_FAILED_SUMMARY;
    else if (g_errorReport.exitCode == ExitCode::DataDamaged)
        id = MSG_CORRUPT_SUMMARY;
    MessageBoxA(dialog, LoadText(id), LoadText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
}

// Install: enters the destination, runs the pre-extraction programs and deletions, extracts, makes
// the shortcuts, then closes the dialog or, after errors, leaves it open with a summary (dialog
// null: the run has none yet, and opens it for the log after the summary).
void InstallRun(HWND dialog, char* destination) {
    if (g_run.errorCount == 0) ClearStartLog();
    if (dialog != nullptr) SetFocus(GetDlgItem(dialog, START_TEXT));

    CreateFolderPath(destination, nullptr, false);
    if (!SetCurrentDirectoryA(destination)) {
        ReportInaccessibleDestination(dialog, destination);
        return;
    }
    SaveDestination(destination);
    g_run.extracting = true;
    EnableItem(dialog, START_BROWSE, false);
    EnableItem(dialog, START_DESTINATION, false);
    EnableItem(dialog, IDOK, false);

    RunScript(MODULE_SCRIPT_HOST, dialog, g_installer.script, PhasePreExtract);
    RunScript(MODULE_SCRIPT_HOST, dialog, g_installer.script, PhaseDelete);
    RunExtraction(g_installer.modulePath, nullptr, g_installer.replacePolicy);
    RunScript(MODULE_SCRIPT_HOST, dialog, g_installer.script, PhasePostExtract);
    ShowPendingOutput();

    EnableItem(dialog, IDOK, true);
    g_run.extracting = false;
    if (g_run.errorCount > 0) {
        // The dialog stays open with the log until the user closes it.
        g_run.finished = true;
        if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, LoadText(MSG_CLOSE));
        ShowSummary(dialog);
        return;
    }
    CloseStartDialog(dialog, 1);
}

}  // namespace

const ScriptHost MODULE_SCRIPT_HOST = {
    SetWindowTitle,               // "Title", a "License" value
    ApplyPathCommand,             // "Path"
    ApplyTempMode,                // "TempMode", phase 1
    RunSetupProgram,              // "Setup", "Presetup"
    DeleteMatching,               // "Delete"
    CreateShortcutFromArguments,  // "Shortcut"
};

StartDialogSteps StartDialogStepsFor(HtmlView* startView, HtmlView* licenseView) {
    g_licenseView = licenseView;
    StartDialogSteps steps = {};
    steps.hasScript = HasScript;
    steps.startView = startView;
    steps.initialize = InitializeRun;
    steps.install = InstallRun;
    steps.removeTempFolder = RemoveTempDestination;
    return steps;
}

bool RunStartSteps(const StartDialogSteps* steps) {
    SetStartDialogSteps(steps);
    g_startDialog.textShown = false;
    const LoadedComment comment = LoadComment(g_installer.modulePath);
    g_installer.script = comment.text;
    g_installer.scriptLength = comment.length;
    if (g_installer.scriptLength > 0)
        RunScript(MODULE_SCRIPT_HOST, nullptr, g_installer.script, PhaseRead);
    // Silent mode 1 (set by now, from the command line or the script) shows nothing unless
    // something goes wrong: the run needs no window.
    if (g_installer.silentMode == 1) {
        RunWithoutStartDialog();
        return true;
    }
    return RunStartDialog() != -1;
}
