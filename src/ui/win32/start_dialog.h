// ui/win32/start_dialog.h - the start dialog: logo, text window, destination, progress, Install.
//
// The dialog owns the window side of the run (controls, button states, the log lines); what its
// initialization and its Install command do to carry out the installation belongs to the program
// and comes in through StartDialogSteps.
//
// The run may go on without the dialog: before it opens, and throughout a silent run that never
// needs a window (starting the window system is most of a small installation's time under Wine).
// Meanwhile the title, the destination box and the log are kept, and a dialog that opens later
// shows them as if it had been there all along.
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
    bool closed;        // the run is past the dialog: lines are no longer kept for it
};

extern StartDialogState g_startDialog;

struct StartDialogSteps {
    bool (*hasScript)();  // whether the archive has an installer script (known once it is read)
    HtmlView* startView;  // shows the installer text over the text window
    // The run's work when the dialog opens (its controls are ready; it is not yet visible), or
    // with a null dialog for a run without one.
    void (*initialize)(HWND dialog);
    // The Install command with the destination as typed (PATH_LIMIT bytes).
    void (*install)(HWND dialog, char* destination);
    // Removes the temporary destination, if the run made one, after a fatal error; may be null.
    void (*removeTempFolder)();
};

// The steps of the run, set before anything of the run is shown (a fatal error opens the dialog
// over a run that has none yet).
void SetStartDialogSteps(const StartDialogSteps* steps);

// Runs "STARTDLG" modally with no owner; returns the dialog's result, -1 when it could not be
// created.
INT_PTR RunStartDialog();

// Carries out the initialization step with no dialog. If the run then ends with errors in its log
// (Install left "Close"), the dialog opens with everything kept and waits until the user closes
// it; a fatal error opens it through the front end.
void RunWithoutStartDialog();

// The run is past the dialog: it is gone, and nothing more is kept for it.
void LeaveStartDialog();
// Frees the pictures and libraries loaded for the dialogs.
void ReleaseStartDialog();

// The picture at the left of the start and license dialogs (bitmap 101), loaded on first use;
// null when there is none.
HBITMAP StartDialogLogo();

// Ends the dialog with result; a run without one has nothing to end.
void CloseStartDialog(HWND dialog, INT_PTR result);

// Enables or disables one control of dialog (null: none).
void EnableItem(HWND dialog, int id, bool enable);

// The dialog's title, or the one it will have.
void SetStartTitle(const char* title);
// The text of the destination box, and one more folder in its list; kept while there is no
// dialog.
void SetDestinationText(const char* folder);
void AddDestinationChoice(const char* folder);
// The destination as typed, or as kept (the current folder when nothing set it), PATH_LIMIT bytes.
void GetDestinationText(char* folder);
// Empties the log: the text window, or the lines kept for it.
void ClearStartLog();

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
