// ui/win32/browse_folder.cpp - the shell's folder browser.
#include "ui/win32/browse_folder.h"

#include <shlobj.h>

#include "platform/base.h"

namespace {

constexpr UINT BROWSE_FLAGS = 0x41;  // file-system folders only, new dialog style

}  // namespace

bool BrowseForFolder(HWND owner, const char* title, char* out) {
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
    // The new dialog style hosts COM objects: the thread must be in OLE's apartment meanwhile.
    const HRESULT ole = OleInitialize(nullptr);
    char displayName[MAX_PATH];
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BROWSE_FLAGS;
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    bool chosen = false;
    if (item != nullptr) {
        // SHGetPathFromIDListA writes up to MAX_PATH characters, which fits PATH_LIMIT.
        static_assert(MAX_PATH <= PATH_LIMIT, "a shell path must fit a path buffer");
        chosen = SHGetPathFromIDListA(item, out) != FALSE;
        allocator->Free(item);
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    allocator->Release();
    return chosen;
}
