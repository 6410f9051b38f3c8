// ui/win32/system_libraries.cpp - safe loading of system libraries; functions older Windows lack.
// lack.
#include "ui/win32/system_libraries.h"

#include <commctrl.h>

#include "platform/text.h"

namespace {

// Types as the SDK declares these functions.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD directoryFlags);
using SetDllDirectoryAFn = BOOL(WINAPI*)(LPCSTR pathName);
using InitCommonControlsFn = void(WINAPI*)();
using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX* init);
using ShAutoCompleteFn = HRESULT(WINAPI*)(HWND edit, DWORD flags);
using GetOpenFileNameAFn = BOOL(WINAPI*)(OPENFILENAMEA* dialog);
using CommDlgExtendedErrorFn = DWORD(WINAPI*)();

constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32_FLAG = 0x00000800;

// Libraries that user32, shell32, ole32 and comctl32 load on demand through the default search
// on systems without SetDefaultDllDirectories (Windows 2000 to Vista, 7 without KB2533623):
// loaded from the system folder first, they are found already loaded later.
const char* const LATE_SYSTEM_LIBRARIES[] = {
    "uxtheme.dll",   "userenv.dll", "setupapi.dll", "apphelp.dll", "propsys.dll", "dwmapi.dll",
    "cryptbase.dll", "oleacc.dll",  "clbcatq.dll",  "version.dll", "ntmarta.dll", "profapi.dll",
};

ShAutoCompleteFn g_shAutoComplete;
HMODULE g_commonDialogs;  // comdlg32 once the open-file dialog was first asked for

// GetProcAddress with the function's declared type.
template <typename Function>
Function LookUp(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

template <typename Function>
Function KernelFunction(const char* name) {
    // kernel32 is mapped into every process before the program starts; no search is involved.
    return LookUp<Function>(GetModuleHandleA("kernel32.dll"), name);
}

}  // namespace

void HardenLibrarySearch() {
    auto setDefault = KernelFunction<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32_FLAG)) return;
    // Windows XP SP1 and later: at least the current folder leaves the search order.
    auto setDllDirectory = KernelFunction<SetDllDirectoryAFn>("SetDllDirectoryA");
    if (setDllDirectory != nullptr) setDllDirectory("");
    for (const char* name : LATE_SYSTEM_LIBRARIES)
        LoadSystemLibrary(name);
}

HMODULE LoadSystemLibrary(const char* name) {
    char path[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryA(path, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH) return nullptr;
    if (path[folderLength - 1] != '\\' && !TextAppendBounded(path, "\\", MAX_PATH)) return nullptr;
    if (!TextAppendBounded(path, name, MAX_PATH)) return nullptr;
    return LoadLibraryA(path);
}

HMODULE LoadCommonControls(DWORD classMask) {
    // The bare name: the manifest's side-by-side entry gives version 6 from the system's store,
    // and after HardenLibrarySearch no other place than the system folder is searched. A full
    // system path would load the older version 5 instead.
    HMODULE library = LoadLibraryA("comctl32.dll");
    if (library == nullptr) return nullptr;
    auto init = LookUp<InitCommonControlsFn>(library, "InitCommonControls");
    if (init != nullptr) init();
    auto initEx = LookUp<InitCommonControlsExFn>(library, "InitCommonControlsEx");
    if (initEx != nullptr) {
        INITCOMMONCONTROLSEX request;
        request.dwSize = sizeof(request);
        request.dwICC = classMask;
        initEx(&request);
    }
    return library;
}

bool CallGetOpenFileName(OPENFILENAMEA* dialog, DWORD* extendedError) {
    *extendedError = 0;
    if (g_commonDialogs == nullptr) g_commonDialogs = LoadLibraryA("comdlg32.dll");
    HMODULE library = g_commonDialogs;
    if (library == nullptr) return false;
    auto open = LookUp<GetOpenFileNameAFn>(library, "GetOpenFileNameA");
    if (open == nullptr) return false;
    if (open(dialog)) return true;
    auto lastError = LookUp<CommDlgExtendedErrorFn>(library, "CommDlgExtendedError");
    if (lastError != nullptr) *extendedError = lastError();
    return false;
}

bool CallShAutoComplete(HWND edit, DWORD flags) {
    if (g_shAutoComplete == nullptr) {
        // Only when something else loaded shlwapi: completion is not worth loading a library.
        HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
        if (shlwapi == nullptr) return false;
        g_shAutoComplete = LookUp<ShAutoCompleteFn>(shlwapi, "SHAutoComplete");
        if (g_shAutoComplete == nullptr) return false;
    }
    return SUCCEEDED(g_shAutoComplete(edit, flags));
}
