// ui/win32/browse_folder.h - the shell's folder browser.
#pragma once

#include <windows.h>

// Shows the folder browser (file-system folders only, new dialog style) owned by owner; true
// when a folder was chosen, its path then in out (PATH_LIMIT bytes).
bool BrowseForFolder(HWND owner, const char* title, char* out);
