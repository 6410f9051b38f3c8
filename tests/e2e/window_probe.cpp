// tests/e2e/window_probe.cpp - reads what a dialog of the module shows, for the end-to-end tests.
//
// Usage: window_probe TITLE [TIMEOUT_MS]. Waits until a visible top-level window with exactly this
// title exists, then prints its title and the texts of the controls the tests look at, one
// "name=text" line each (line breaks in texts shown as \n). Exit code 0 when the window was found,
// 1 after the timeout. It runs beside the module in the same Wine session; WM_GETTEXT crosses the
// process boundary.
#include <windows.h>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: window_probe TITLE [TIMEOUT_MS]\n");
        return 2;
    }
    const DWORD timeoutMs = argc > 2 ? static_cast<DWORD>(atoi(argv[2])) : 20000;
    const DWORD start = GetTickCount();
    HWND window = nullptr;
    while ((window = FindWindowA(nullptr, argv[1])) == nullptr || !IsWindowVisible(window)) {
        if (GetTickCount() - start > timeoutMs) {
            printf("not found: %s\n", argv[1]);
            return 1;
        }
        Sleep(50);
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
    printf("button1=%s\n", ControlText(window, 1).c_str());
    printf("button2=%s\n", ControlText(window, 2).c_str());
    printf("enabled101=%d\n", IsWindowEnabled(GetDlgItem(window, 101)) ? 1 : 0);
    printf("enabled1=%d\n", IsWindowEnabled(GetDlgItem(window, 1)) ? 1 : 0);
    return 0;
}
