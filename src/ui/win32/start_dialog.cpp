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
//
// The libraries and pictures of the dialog are loaded when it first opens: a silent run that never
// needs a window never starts the window system (under Wine a program that opens a window takes
// about 0.1 s more to start and end than one that opens none, bench/install_bench.sh, 2026-12-13).
#include "ui/win32/start_dialog.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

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
constexpr int APP_ICON_ID = 100;
constexpr int LOGO_BITMAP_ID = 101;
constexpr DWORD ALL_COMMON_CONTROL_CLASSES = 0x7FF;

const StartDialogSteps* g_steps;
// The dialog opens over a run that went on without it, only to show the log.
bool g_reviewing;

// What the dialog needs from the system, loaded when it first opens and kept to the end of the run.
struct DialogResources {
    bool loaded;
    HICON icon;
    HBITMAP logo;
    // Without the rich-edit libraries the text window stays a plain EDIT control.
    HMODULE richEdit1;
    HMODULE richEdit2;
    HMODULE commonControls;
    IMalloc* shellAllocator;
};
DialogResources g_resources;

// Bytes on the heap that grow by the growth rule. Not a GrowableArray: a global with a destructor
// needs start-up code, which the module does not run.
struct KeptBytes {
    char* data;
    size_t size;
    size_t capacity;

    void Append(const char* bytes, size_t count) {
        if (size + count > capacity) {
            const size_t newCapacity = NextCapacity(capacity, size + count);
            data = static_cast<char*>(ReallocOrDie(data, newCapacity, 1));
            capacity = newCapacity;
        }
        CopyBytes(data + size, bytes, count);
        size += count;
    }
    void Free() {
        MemFree(data);
        data = nullptr;
        size = capacity = 0;
    }
};

// What the dialog shows, kept while it has no window.
KeptBytes g_keptTitle;  // with its terminator; empty: the template's title
char g_keptDestination[PATH_LIMIT];
bool g_destinationKept;
KeptBytes g_keptChoices;  // the destination list's folders, each with its terminator
// The log: per line a kind byte (1 for an error line), the text and its terminator. No more than
// the text window would take is kept.
KeptBytes g_keptLog;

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

void LoadDialogResources() {
    if (g_resources.loaded) return;
    g_resources.loaded = true;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    g_resources.icon = LoadIconA(instance, MAKEINTRESOURCEA(APP_ICON_ID));
    g_resources.logo = LoadBitmapA(instance, MAKEINTRESOURCEA(LOGO_BITMAP_ID));
    g_resources.richEdit1 = LoadSystemLibrary("riched32.dll");
    g_resources.richEdit2 = LoadSystemLibrary("riched20.dll");
    g_resources.commonControls = LoadCommonControls(ALL_COMMON_CONTROL_CLASSES);
    SHGetMalloc(&g_resources.shellAllocator);
}

void KeepLogLine(bool isError, const char* text) {
    const size_t length = TextLength(text);
    if (g_keptLog.size + length + 2 > static_cast<size_t>(RICH_TEXT_LIMIT)) return;
    const char kind = isError ? 1 : 0;
    g_keptLog.Append(&kind, 1);
    g_keptLog.Append(text, length + 1);
    // The log has begun: it takes the place of the installer text.
    g_startDialog.textShown = true;
}

// The destination kept while there was no window: the current folder when nothing set it.
void KeptDestinationText(char* folder) {
    if (g_destinationKept) {
        TextCopy(folder, g_keptDestination);
        return;
    }
    const DWORD length = GetCurrentDirectoryA(PATH_LIMIT, folder);
    if (length == 0 || length >= PATH_LIMIT) folder[0] = '\0';
}

// Writes what was kept while there was no window into the dialog, which takes it over from here.
void ShowKeptRun(HWND dialog) {
    if (g_keptTitle.size > 0) SetWindowTextA(dialog, g_keptTitle.data);
    g_keptTitle.Free();
    char folder[PATH_LIMIT];
    KeptDestinationText(folder);
    for (size_t at = 0; at < g_keptChoices.size; at += TextLength(g_keptChoices.data + at) + 1)
        AddDestinationChoice(g_keptChoices.data + at);
    g_keptChoices.Free();
    SetDestinationText(folder);
    g_destinationKept = false;

    g_startDialog.textShown = false;
    for (size_t at = 0; at < g_keptLog.size;) {
        const bool isError = g_keptLog.data[at] != 0;
        const char* text = g_keptLog.data + at + 1;
        ShowLogLine(isError, text);
        at += TextLength(text) + 2;
    }
    g_keptLog.Free();
    ShowPendingOutput();
}

void InitializeDialog(HWND dialog) {
    g_startDialog.window = dialog;
    g_startDialog.messageOwner = dialog;
    if (g_resources.icon != nullptr)
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_resources.icon));
    if (g_resources.logo != nullptr)
        SendDlgItemMessageA(dialog, START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(g_resources.logo));
    ReplaceTextWindow(dialog);
    EnableAutoComplete(GetDlgItem(dialog, START_DESTINATION));
    ShowKeptRun(dialog);

    if (!g_reviewing) {
        g_steps->initialize(dialog);
        return;
    }
    // The run is over: only Close (or Cancel) is left to press.
    EnableItem(dialog, START_BROWSE, false);
    EnableItem(dialog, START_DESTINATION, false);
    SetDlgItemTextA(dialog, IDOK, LoadText(MSG_CLOSE));
    EnableItem(dialog, IDOK, true);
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

// Opens the dialog over a run that went on without it; returns once the user has closed it.
void ReviewRun() {
    LoadDialogResources();
    g_reviewing = true;
    DialogBoxParamA(GetModuleHandleA(nullptr), DIALOG_NAME, nullptr, StartDialogProc, 0);
    g_reviewing = false;
}

}  // namespace

StartDialogState g_startDialog;

void SetStartDialogSteps(const StartDialogSteps* steps) {
    g_steps = steps;
}

INT_PTR RunStartDialog() {
    LoadDialogResources();
    return DialogBoxParamA(GetModuleHandleA(nullptr), DIALOG_NAME, nullptr, StartDialogProc, 0);
}

void RunWithoutStartDialog() {
    g_steps->initialize(nullptr);
    if (g_run.finished) ReviewRun();
}

void LeaveStartDialog() {
    g_startDialog.window = nullptr;
    // Message boxes from now on have no owner; the destroyed dialog would make them fail unseen.
    g_startDialog.messageOwner = nullptr;
    g_startDialog.closed = true;
    g_keptTitle.Free();
    g_keptChoices.Free();
    g_keptLog.Free();
}

void ReleaseStartDialog() {
    if (!g_resources.loaded) return;
    if (g_resources.richEdit1 != nullptr) FreeLibrary(g_resources.richEdit1);
    if (g_resources.richEdit2 != nullptr) FreeLibrary(g_resources.richEdit2);
    if (g_resources.commonControls != nullptr) FreeLibrary(g_resources.commonControls);
    if (g_resources.shellAllocator != nullptr) g_resources.shellAllocator->Release();
    if (g_resources.icon != nullptr) DestroyIcon(g_resources.icon);
    if (g_resources.logo != nullptr) DeleteObject(g_resources.logo);
    g_resources = DialogResources();
}

HBITMAP StartDialogLogo() {
    LoadDialogResources();
    return g_resources.logo;
}

void CloseStartDialog(HWND dialog, INT_PTR result) {
    if (dialog != nullptr) EndDialog(dialog, result);
}

void EnableItem(HWND dialog, int id, bool enable) {
    if (dialog != nullptr) EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

void SetStartTitle(const char* title) {
    if (g_startDialog.window != nullptr) {
        SetWindowTextA(g_startDialog.window, title);
        return;
    }
    g_keptTitle.size = 0;
    g_keptTitle.Append(title, TextLength(title) + 1);
}

void SetDestinationText(const char* folder) {
    if (g_startDialog.window != nullptr) {
        SetDlgItemTextA(g_startDialog.window, START_DESTINATION, folder);
        return;
    }
    TextCopyBounded(g_keptDestination, folder, sizeof g_keptDestination);
    g_destinationKept = true;
}

void AddDestinationChoice(const char* folder) {
    if (g_startDialog.window != nullptr) {
        SendDlgItemMessageA(g_startDialog.window, START_DESTINATION, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(folder));
        return;
    }
    g_keptChoices.Append(folder, TextLength(folder) + 1);
}

void GetDestinationText(char* folder) {
    if (g_startDialog.window != nullptr)
        GetDlgItemTextA(g_startDialog.window, START_DESTINATION, folder, PATH_LIMIT);
    else
        KeptDestinationText(folder);
}

void ClearStartLog() {
    if (g_startDialog.window != nullptr)
        SetDlgItemTextA(g_startDialog.window, START_TEXT, "");
    else
        g_keptLog.size = 0;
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
    // Without a window the progress waits for one; lines are kept apart (KeepLogLine).
    HWND dialog = g_startDialog.window;
    if (dialog == nullptr) return;
    g_lastScreenUpdateMs = GetTickCount();
    if (g_pendingLogBytes > 0) WriteAtEnd(TextWindow(), false, g_pendingLog);
    g_pendingLogBytes = 0;
    if (g_progressPending)
        SendDlgItemMessageA(dialog, START_PROGRESS, PBM_SETPOS, g_pendingPercent, 0);
    g_progressPending = false;
}

void ShowLogLine(bool isError, const char* text) {
    const DWORD lastError = GetLastError();
    if (g_startDialog.window == nullptr) {
        if (!g_startDialog.closed) KeepLogLine(isError, text);
        SetLastError(lastError);
        return;
    }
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
    // Without a window there is nothing to keep alive, and the first look into the queue would
    // start the window system.
    if (g_startDialog.window == nullptr) return;
    // The extraction calls this several times per file; a look into the queue is a round trip to
    // the window system, so it is taken at most every PUMP_INTERVAL_MS.
    const DWORD now = GetTickCount();
    if (now - g_lastPumpMs < PUMP_INTERVAL_MS) return;
    g_lastPumpMs = now;
    DispatchOneMessage();
}

void ShowProgress(uint64_t total, uint64_t done) {
    g_pendingPercent = ProgressPercent(static_cast<uint32_t>(done), static_cast<uint32_t>(total));
    g_progressPending = true;
    if (ScreenUpdateDue()) ShowPendingOutput();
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
    // Without an installer script and with nothing in the log there is nothing to read.
    const bool nothingToRead =
        g_steps != nullptr && !g_steps->hasScript() && !g_startDialog.textShown;
    if (dialog == nullptr && !g_startDialog.closed && g_steps != nullptr && !nothingToRead) {
        // A run without a window opens the dialog now to show its log.
        ReviewRun();
    } else if (dialog != nullptr) {
        // A silent run shows its log now; the user closes the dialog to end the run.
        ShowWindow(dialog, SW_SHOWNORMAL);
        if (nothingToRead) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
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
