// ui/win32/browse_file.cpp - the system's open-file dialog, as the next-volume prompt uses it.
#include "ui/win32/browse_file.h"

#include <cderr.h>
#include <commdlg.h>

#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/win32/system_libraries.h"

namespace {

// Hide the read-only box, keep the current folder, the path must exist, no test file creation.
constexpr DWORD OPEN_FLAGS =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
static_assert(OPEN_FLAGS == 0x1080C, "the open-file flags");

// Appends text and its terminator at *position, keeping room for the list's final terminator.
void AddFilterText(char* list, size_t listBytes, size_t* position, const char* text) {
    const size_t length = TextLength(text);
    if (*position + length + 2 > listBytes) return;
    CopyBytes(list + *position, text, length + 1);
    *position += length + 1;
}

}  // namespace

bool BrowseForFile(HWND owner, const char* title, char* fileName, const char* filterMask) {
    char filters[2 * PATH_LIMIT + 64];
    size_t position = 0;
    if (filterMask != nullptr) {
        AddFilterText(filters, sizeof(filters), &position, filterMask);
        AddFilterText(filters, sizeof(filters), &position, filterMask);
    }
    AddFilterText(filters, sizeof(filters), &position, LoadText(MSG_ALL_FILES));
    AddFilterText(filters, sizeof(filters), &position, "*");
    filters[position] = '\0';

    char initialFolder[PATH_LIMIT];
    const DWORD length = GetCurrentDirectoryA(PATH_LIMIT, initialFolder);
    if (length == 0 || length >= static_cast<DWORD>(PATH_LIMIT)) initialFolder[0] = '\0';

    OPENFILENAMEA dialog = {};
    // The structure of Windows before 2000 (76 bytes): every system still takes it.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.hInstance = GetModuleHandleA(nullptr);
    dialog.lpstrFilter = filters;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = PATH_LIMIT;
    dialog.lpstrTitle = title;
    if (NamePart(fileName) == fileName && initialFolder[0] != '\0')
        dialog.lpstrInitialDir = initialFolder;
    dialog.Flags = OPEN_FLAGS;
    DWORD failure = 0;
    if (CallGetOpenFileName(&dialog, &failure)) return true;
    if (failure != FNERR_INVALIDFILENAME) return false;
    fileName[0] = '\0';
    return CallGetOpenFileName(&dialog, &failure);
}
