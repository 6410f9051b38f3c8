// ui/win32/start_dialog.h - the start dialog: logo, text window, destination, progress, Install.
//
// The dialog owns the window side of the run (controls, button states, the log lines); what its
// initialization and its Install command do to carry out the installation belongs to the program
// and comes in through StartDialogSteps.
#pragma once

#include <windows.h>

class HtmlView;

// Control ids of "STARTDLG".
constexpr int START_DESTINATION = 101;
constexpr int START_BROWSE = 102;
constexpr int START_TEXT = 103;
constexpr int START_PROGRESS = 104;
constexpr int START_LOGO = 105;

// The window side of the run, shared with the module's driver and the prompts it owns.
struct StartDialogState {
    HWND window;        // the start dialog while it exists: owner of every prompt
    HWND messageOwner;  // the start dialog, owner of the error message boxes
    bool textShown;     // the text window holds the log, no longer the installer text
};

extern StartDialogState g_startDialog;

struct StartDialogSteps {
    HICON icon;           // the dialog's large icon, or null
    bool (*hasScript)();  // whether the archive has an installer script (known once it is read)
    HBITMAP logo;         // the picture at the left, or null
    HtmlView* startView;  // shows the installer text over the text window
    // The run's work when the dialog opens (its controls are ready; it is not yet visible).
    void (*initialize)(HWND dialog);
    // The Install command with the destination as typed (PATH_LIMIT bytes).
    void (*install)(HWND dialog, char* destination);
    // Removes the temporary destination, if the run made one, after a fatal error; may be null.
    void (*removeTempFolder)();
};

// Runs "STARTDLG" modally with no owner; returns the dialog's result.
INT_PTR RunStartDialog(const StartDialogSteps* steps);

// Enables or disables one control of dialog.
void EnableItem(HWND dialog, int id, bool enable);

// Turns on completion of file-system names in box (an edit field or a combo box with one), on
// NT 5 and later when shlwapi is loaded.
void EnableAutoComplete(HWND box);

// Shows text through the start view in place of what the text window holds (the installer text
// before the log): as HTML in the browser, or as plain text in the text window.
void ShowStartText(HWND dialog, const char* text);

// Brings the text window and the progress bar up to date: the log lines and the position that
// wait for the next of the updates that come at most every SCREEN_UPDATE_MS while files go by.
// The dialog calls it itself before a prompt it owns waits for the user and after a fatal error;
// the program calls it when the extraction and the script steps after it are done.
void ShowPendingOutput();
