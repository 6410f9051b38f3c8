// ui/win32/start_dialog.cpp - the start dialog: logo, text window, destination, progress, Install.
//
// The text window is the template's EDIT until initialization replaces it by a read-only rich-edit
// control of the same id, which can show error lines bold and dark red. Where the rich-edit
// library is missing the EDIT stays, and the character-format messages are simply ignored by it.
// The extraction runs inside the Install command and keeps the dialog alive through
// PumpOneMessage, so Cancel is handled while Install is still on the stack.
//
// Normal log lines and progress positions are shown at most every SCREEN_UPDATE_MS: lines wait in
// a buffer and go into the text window together. Every rich-edit insertion and progress message
// is a round trip to the window system, and one per file made small files cost milliseconds each.
// An error line is shown at once (after the lines before it), and everything waiting is shown
// before the user is asked anything (WM_ENTERIDLE from the prompt or message box this dialog
// owns) and when the extraction ends.
#include "ui/win32/start_dialog.h"

#include <commctrl.h>
#include <richedit.h>

#include "interaction/front_end.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"
#include "ui/win32/browse_folder.h"
#include "ui/win32/dialog_front_end.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/html_view.h"
#include "ui/win32/system_libraries.h"

namespace {

constexpr char DIALOG_NAME[] = "STARTDLG";
constexpr LPARAM RICH_TEXT_LIMIT = 0x400000;  // characters of log the text window keeps
constexpr LPARAM CARET_AT_END = 100000000;    // beyond any text: selects the end
constexpr COLORREF ERROR_COLOUR = 0x0000A0;   // dark red (COLORREF is 0x00BBGGRR)
constexpr DWORD AUTOCOMPLETE_FILESYSTEM_ONLY = 0x10;
// About twelve updates a second still look continuous to a person who reads the log or watches
// the bar, and keep the round trips to the window system out of the installation time
// (bench/install_bench.sh, 2026-12-13).
constexpr DWORD SCREEN_UPDATE_MS = 80;
// Normal lines (with their line ends) that wait for the next update; a fuller buffer is shown
// early.
constexpr int PENDING_LOG_BYTES = 16384;
// Far below what a person pressing Cancel or moving the window notices, and few enough looks into
// the message queue to cost nothing beside the files (bench/install_bench.sh, 2026-12-13).
constexpr DWORD PUMP_INTERVAL_MS = 10;

const StartDialogSteps* g_steps;

char g_pendingLog[PENDING_LOG_BYTES];
int g_pendingLogBytes;
bool g_progressPending;
uint32_t g_pendingPercent;
DWORD g_lastScreenUpdateMs;
DWORD g_lastPumpMs;

HWND TextWindow() {
    return GetDlgItem(g_startDialog.window, START_TEXT);
}

// Puts a rich-edit control in place of the template's EDIT: same place, one pixel larger each
// way, same id, right after the EDIT in the tab order. Without the rich-edit class the EDIT stays.
void ReplaceTextWindow(HWND dialog) {
    HWND edit = GetDlgItem(dialog, START_TEXT);
    RECT rect;
    GetWindowRect(edit, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY |
                        ES_AUTOVSCROLL | ES_MULTILINE;
    HWND rich = CreateWindowExA(0, "RichEdit", "", style, rect.left, rect.top,
                                rect.right - rect.left + 1, rect.bottom - rect.top + 1, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(START_TEXT)),
                                GetModuleHandleA(nullptr), nullptr);
    if (rich == nullptr) return;
    SetWindowPos(rich, edit, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    DestroyWindow(edit);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (font != nullptr) SendMessageA(rich, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(rich, EM_EXLIMITTEXT, 0, RICH_TEXT_LIMIT);
}

void InitializeDialog(HWND dialog) {
    g_startDialog.window = dialog;
    g_startDialog.messageOwner = dialog;
    if (g_steps->icon != nullptr)
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_steps->icon));
    if (g_steps->logo != nullptr)
        SendDlgItemMessageA(dialog, START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(g_steps->logo));
    ReplaceTextWindow(dialog);

    char folder[PATH_LIMIT];
    const DWORD length = GetCurrentDirectoryA(PATH_LIMIT, folder);
    if (length == 0 || length >= PATH_LIMIT) folder[0] = '\0';
    HWND box = GetDlgItem(dialog, START_DESTINATION);
    SetWindowTextA(box, folder);
    EnableAutoComplete(box);

    g_steps->initialize(dialog);
}

void OnInstall(HWND dialog) {
    char destination[PATH_LIMIT];
    GetDlgItemTextA(dialog, START_DESTINATION, destination, PATH_LIMIT);
    if (g_run.finished) {
        // The button reads "Close": after errors, or after a fatal error that ends the run.
        if (g_run.fatalStop) g_run.stopState = STOP_CLOSED;
        EndDialog(dialog, 1);
        return;
    }
    g_steps->install(dialog, destination);
}

void OnCancel(HWND dialog) {
    if (g_run.extracting && g_run.stopState == STOP_NONE) g_run.stopState = STOP_REQUESTED;
    // With errors in the log a running Install only stops; it then offers "Close" so that the
    // log can be read.
    if (!g_run.extracting || g_run.errorCount == 0) {
        g_run.stopState = STOP_CLOSED;
        EndDialog(dialog, 0);
    }
}

void OnBrowse(HWND dialog) {
    char folder[PATH_LIMIT];
    if (BrowseForFolder(dialog, LoadText(MSG_SELECT_FOLDER), folder))
        SetDlgItemTextA(dialog, START_DESTINATION, folder);
}

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    DialogHook(dialog, message, wParam, DIALOG_NAME);
    switch (message) {
    case WM_INITDIALOG:
        InitializeDialog(dialog);
        return TRUE;
    case WM_ENTERIDLE:
        // A prompt or message box owned by this dialog is on screen and waits for the user.
        ShowPendingOutput();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnInstall(dialog);
            return TRUE;
        case IDCANCEL:
            OnCancel(dialog);
            return TRUE;
        case START_BROWSE:
            OnBrowse(dialog);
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

StartDialogState g_startDialog;

INT_PTR RunStartDialog(const StartDialogSteps* steps) {
    g_steps = steps;
    return DialogBoxParamA(GetModuleHandleA(nullptr), DIALOG_NAME, nullptr, StartDialogProc, 0);
}

void EnableItem(HWND dialog, int id, bool enable) {
    EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

void EnableAutoComplete(HWND box) {
    if (NtPlatformMajor() < 5) return;
    char className[16];
    HWND edit = box;
    if (GetClassNameA(box, className, sizeof(className)) == 0 ||
        CompareNoCase(className, "EDIT") != 0)
        edit = FindWindowExA(box, nullptr, "EDIT", nullptr);
    if (edit != nullptr) CallShAutoComplete(edit, AUTOCOMPLETE_FILESYSTEM_ONLY);
}

void ShowStartText(HWND dialog, const char* text) {
    // Lines still waiting were written before the new text, which replaces them.
    g_pendingLogBytes = 0;
    g_steps->startView->Show(GetModuleHandleA(nullptr), GetDlgItem(dialog, START_TEXT), text);
}

// ---- The module's front end: the log, the progress bar and the message pump ------------------

namespace {

// Writes text at the end of the text window: normal text as it is, an error line bold and dark
// red followed by a line end in the normal look.
void WriteAtEnd(HWND window, bool isError, const char* text) {
    SendMessageA(window, EM_SETSEL, CARET_AT_END, CARET_AT_END);
    CHARFORMATA format = {};
    format.cbSize = sizeof(format);
    SendMessageA(window, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    format.dwMask = CFM_BOLD;
    if (isError) {
        format.dwEffects = (format.dwEffects & ~CFE_AUTOCOLOR) | CFE_BOLD;
        format.crTextColor = ERROR_COLOUR;
        format.dwMask |= CFM_COLOR;
    }
    SendMessageA(window, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    if (!isError) return;
    // Back to the normal look for whatever follows the error line.
    SendMessageA(window, EM_SETSEL, CARET_AT_END, CARET_AT_END);
    format.dwEffects = (format.dwEffects | CFE_AUTOCOLOR) & ~CFE_BOLD;
    format.dwMask = CFM_BOLD | CFM_COLOR;
    SendMessageA(window, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

void DispatchOneMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
    // The dialog's own keys (Enter, Escape, Tab) work only through the dialog manager; without it
    // a keyboard user could not press Cancel during extraction or Close after a fatal error.
    HWND dialog = g_startDialog.window;
    if (dialog != nullptr && IsDialogMessageA(dialog, &message)) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

bool ScreenUpdateDue() {
    return GetTickCount() - g_lastScreenUpdateMs >= SCREEN_UPDATE_MS;
}

// Adds a normal line to the waiting ones; false when it does not fit even into an empty buffer.
bool AddPendingLine(const char* text) {
    const int length = static_cast<int>(TextLength(text));
    if (length + 3 > PENDING_LOG_BYTES) return false;
    if (g_pendingLogBytes + length + 3 > PENDING_LOG_BYTES) ShowPendingOutput();
    char* end = g_pendingLog + g_pendingLogBytes;
    CopyBytes(end, text, length);
    CopyBytes(end + length, "\r\n", 3);
    g_pendingLogBytes += length + 2;
    return true;
}

}  // namespace

void ShowPendingOutput() {
    g_lastScreenUpdateMs = GetTickCount();
    HWND dialog = g_startDialog.window;
    if (dialog != nullptr && g_pendingLogBytes > 0) WriteAtEnd(TextWindow(), false, g_pendingLog);
    g_pendingLogBytes = 0;
    if (dialog != nullptr && g_progressPending)
        SendDlgItemMessageA(dialog, START_PROGRESS, PBM_SETPOS, g_pendingPercent, 0);
    g_progressPending = false;
}

void ShowLogLine(bool isError, const char* text) {
    if (g_startDialog.window == nullptr) return;
    const DWORD lastError = GetLastError();
    if (!g_startDialog.textShown) {
        // The first line replaces the installer text: from now on the window holds the log.
        g_steps->startView->Close();
        HWND window = TextWindow();
        ShowWindow(window, SW_SHOW);
        SendMessageA(window, EM_SETSEL, 0, -1);
        SendMessageA(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        g_startDialog.textShown = true;
    }
    if (isError || !AddPendingLine(text)) {
        ShowPendingOutput();
        HWND window = TextWindow();
        WriteAtEnd(window, isError, text);
        if (!isError) WriteAtEnd(window, false, "\r\n");
    } else if (ScreenUpdateDue()) {
        ShowPendingOutput();
    }
    SetLastError(lastError);
}

void PumpDialogMessage() {
    // The extraction calls this several times per file; a look into the queue is a round trip to
    // the window system, so it is taken at most every PUMP_INTERVAL_MS.
    const DWORD now = GetTickCount();
    if (now - g_lastPumpMs < PUMP_INTERVAL_MS) return;
    g_lastPumpMs = now;
    DispatchOneMessage();
}

void ShowProgress(uint64_t total, uint64_t done) {
    if (g_startDialog.window != nullptr) {
        g_pendingPercent =
            ProgressPercent(static_cast<uint32_t>(done), static_cast<uint32_t>(total));
        g_progressPending = true;
        if (ScreenUpdateDue()) ShowPendingOutput();
    }
    PumpDialogMessage();
}

void EndAfterFatalError() {
    HWND dialog = g_startDialog.window;
    ShowPendingOutput();
    g_run.finished = true;
    if (dialog != nullptr) {
        SetDlgItemTextA(dialog, IDOK, LoadText(MSG_CLOSE));
        // Install disabled the button for the extraction, which this error has cut short.
        EnableItem(dialog, IDOK, true);
    }
    g_run.extracting = false;
    g_run.fatalStop = true;
    if (dialog != nullptr) {
        // A silent run shows its log now; the user closes the dialog to end the run.
        ShowWindow(dialog, SW_SHOWNORMAL);
        if (g_steps != nullptr && !g_steps->hasScript() && !g_startDialog.textShown)
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        MSG waiting;
        while (g_run.stopState != STOP_CLOSED) {
            DispatchOneMessage();
            // Sleeps while the queue is empty instead of spinning until the user answers.
            if (g_run.stopState != STOP_CLOSED &&
                !PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE))
                WaitMessage();
        }
    }
    if (g_steps != nullptr && g_steps->removeTempFolder != nullptr) g_steps->removeTempFolder();
}
