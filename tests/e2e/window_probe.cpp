// tests/e2e/window_probe.cpp - reads what a dialog of the module shows, for the end-to-end tests.
//
// Usage: window_probe TITLE [TIMEOUT_MS]. Waits until a visible top-level window with exactly this
// title exists, then prints its title, the texts of the controls the tests look at and the
// position of the progress bar, one "name=text" line each (line breaks in texts shown as \n), and
// the dialog's layout: its extended style, client size, the place of control 1 and how many HTML
// view windows it holds. Exit code 0 when the window was found, 1 after the timeout. It runs
// beside the module in the same Wine session; WM_GETTEXT crosses the process boundary.
//
// Other uses, each for one kind of check:
//   window_probe --set-text TITLE ID TEXT   types TEXT into control ID of that window
//   window_probe --hold FILE MS             keeps the program FILE mapped (in use) for MS ms
//   window_probe --read-link NAME           prints the shortcut NAME of the desktop folder
//                                           (target, args, description, workdir) and deletes it
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return "(none)";
    const LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(strlen(text.c_str()));
    std::string shown;
    for (char c : text) {
        if (c == '\r') continue;
        shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

std::string ClassOf(HWND dialog, int id) {
    char name[64] = "";
    HWND control = GetDlgItem(dialog, id);
    if (control != nullptr) GetClassNameA(control, name, sizeof(name));
    return name;
}

// The items of a combo box's drop-down list, separated by "|".
std::string ComboItems(HWND dialog, int id) {
    HWND box = GetDlgItem(dialog, id);
    std::string items;
    const LRESULT count = box != nullptr ? SendMessageA(box, CB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; i++) {
        // The wide form: Wine hands the ANSI form of this message across processes as UTF-16.
        WCHAR wideItem[1024] = L"";
        if (SendMessageW(box, CB_GETLBTEXTLEN, i, 0) >= 1024) continue;
        SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wideItem));
        char item[1024] = "";
        WideCharToMultiByte(CP_ACP, 0, wideItem, -1, item, sizeof(item), nullptr, nullptr);
        if (i > 0) items += "|";
        items += item;
    }
    return items;
}

// Where control id sits in the dialog's client area: "x,y,width,height".
std::string PlaceOf(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    RECT rect = {};
    if (control == nullptr || !GetWindowRect(control, &rect)) return "(none)";
    // Both corners, so that a mirrored dialog maps them the same way.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    char place[64];
    snprintf(place, sizeof place, "%ld,%ld,%ld,%ld",
             rect.left < rect.right ? rect.left : rect.right, rect.top,
             labs(rect.right - rect.left), rect.bottom - rect.top);
    return place;
}

// The HTML view windows that lie over the dialog's text windows.
int HtmlViewCount(HWND dialog) {
    int count = 0;
    for (HWND child = FindWindowExA(dialog, nullptr, "KvoHtmlClassName", nullptr); child != nullptr;
         child = FindWindowExA(dialog, child, "KvoHtmlClassName", nullptr))
        count++;
    return count;
}

HWND WaitForWindow(const char* title, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    HWND window = nullptr;
    while ((window = FindWindowA(nullptr, title)) == nullptr || !IsWindowVisible(window)) {
        if (GetTickCount() - start > timeoutMs) return nullptr;
        Sleep(50);
    }
    return window;
}

int SetText(const char* title, int id, const char* text) {
    HWND window = WaitForWindow(title, 20000);
    if (window == nullptr) return 1;
    return SetDlgItemTextA(window, id, text) ? 0 : 1;
}

// Maps FILE (a program) as an image, as Windows does for a running program or a loaded library:
// such a file cannot be deleted but can be renamed.
int Hold(const char* file, DWORD ms) {
    HMODULE image = LoadLibraryExA(file, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep(ms);
    FreeLibrary(image);
    return 0;
}

int ReadLink(const char* name) {
    char path[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return 1;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    printf("exists=%d\n", GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0);
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    WCHAR widePath[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH);
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(widePath, STGM_READ))) {
        char text[MAX_PATH] = "";
        link->GetPath(text, MAX_PATH, nullptr, 0);
        printf("target=%s\n", text);
        link->GetArguments(text, MAX_PATH);
        printf("args=%s\n", text);
        link->GetDescription(text, MAX_PATH);
        printf("description=%s\n", text);
        link->GetWorkingDirectory(text, MAX_PATH);
        printf("workdir=%s\n", text);
    }
    if (file != nullptr) file->Release();
    if (link != nullptr) link->Release();
    CoUninitialize();
    DeleteFileA(path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--set-text") == 0)
        return SetText(argv[2], atoi(argv[3]), argv[4]);
    if (argc == 4 && strcmp(argv[1], "--hold") == 0)
        return Hold(argv[2], static_cast<DWORD>(atoi(argv[3])));
    if (argc == 3 && strcmp(argv[1], "--read-link") == 0) return ReadLink(argv[2]);
    if (argc < 2) {
        fprintf(stderr, "usage: window_probe TITLE [TIMEOUT_MS]\n");
        return 2;
    }
    const DWORD timeoutMs = argc > 2 ? static_cast<DWORD>(atoi(argv[2])) : 20000;
    HWND window = WaitForWindow(argv[1], timeoutMs);
    if (window == nullptr) {
        printf("not found: %s\n", argv[1]);
        return 1;
    }
    // Give the dialog a moment to finish painting for the screenshot that follows.
    Sleep(300);
    printf("title=%s\n", argv[1]);
    char windowClass[64] = "";
    GetClassNameA(window, windowClass, sizeof(windowClass));
    printf("class=%s\n", windowClass);
    printf("text103=%s\n", ControlText(window, 103).c_str());
    printf("class103=%s\n", ClassOf(window, 103).c_str());
    printf("text101=%s\n", ControlText(window, 101).c_str());
    printf("items101=%s\n", ComboItems(window, 101).c_str());
    for (int id = 102; id <= 107; id++) {
        if (id != 103) printf("text%d=%s\n", id, ControlText(window, id).c_str());
    }
    printf("progress104=%d\n",
           static_cast<int>(SendDlgItemMessageA(window, 104, PBM_GETPOS, 0, 0)));
    printf("button1=%s\n", ControlText(window, 1).c_str());
    printf("button2=%s\n", ControlText(window, 2).c_str());
    printf("enabled101=%d\n", IsWindowEnabled(GetDlgItem(window, 101)) ? 1 : 0);
    printf("enabled1=%d\n", IsWindowEnabled(GetDlgItem(window, 1)) ? 1 : 0);
    printf("visible103=%d\n", IsWindowVisible(GetDlgItem(window, 103)) ? 1 : 0);
    printf("exstyle=%08lx\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    RECT client;
    GetClientRect(window, &client);
    printf("client=%ldx%ld\n", client.right, client.bottom);
    printf("rect1=%s\n", PlaceOf(window, 1).c_str());
    printf("htmlviews=%d\n", HtmlViewCount(window));
    return 0;
}
