// ui/win32/browse_file.h - the system's open-file dialog, as the next-volume prompt uses it.
#pragma once

#include <windows.h>

// Shows the open-file dialog owned by owner with title; fileName (PATH_LIMIT bytes) is the
// proposed name in and the chosen file out. The filter list starts with filterMask (may be null)
// and ends with "All files". True when a file was chosen.
bool BrowseForFile(HWND owner, const char* title, char* fileName, const char* filterMask);
