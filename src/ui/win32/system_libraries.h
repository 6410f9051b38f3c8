// ui/win32/system_libraries.h - safe loading of system libraries; functions older Windows lack.
// lack.
//
// A setup program usually runs from a downloads folder, where a planted DLL with the name of a
// system library would be loaded in its place. HardenLibrarySearch takes the program's own and
// the current folder out of the search, and LoadSystemLibrary always names the system folder.
// Every function that an older Windows may not have is looked up here, and only here.
#pragma once

#include <windows.h>

#include <commdlg.h>

// Called first thing at entry: restricts the library search to the system folder. Where
// SetDefaultDllDirectories is missing (Windows before 7 without update KB2533623), preloads by
// full path the libraries that the shell and the common controls would otherwise load late
// through the default search.
void HardenLibrarySearch();

// Loads name (a bare file name) from the system folder; null when it is not there.
HMODULE LoadSystemLibrary(const char* name);

// Loads the common controls, calls their InitCommonControls and registers the classes of
// classMask through InitCommonControlsEx (structure size 8) when it exists. The module does not
// import the library: what it loads as it starts (the theme library among others) would be
// looked for beside the program before the search is restricted. Returns the library, to be
// freed when the dialogs are gone; null when it could not be loaded.
HMODULE LoadCommonControls(DWORD classMask);

// The open-file dialog: GetOpenFileNameA of comdlg32, and on failure its CommDlgExtendedError in
// *extendedError (0 when the dialog was cancelled). The library is loaded on first use, by name
// once the search is restricted, and kept; the module does not import it, because comdlg32
// brings the common controls (and what they load) in before the program starts. False when the
// dialog did not end with OK, the library or function missing included.
bool CallGetOpenFileName(OPENFILENAMEA* dialog, DWORD* extendedError);

// SHAutoComplete of shlwapi.dll, looked up only while shlwapi is already loaded in the process;
// a failed lookup is tried again on the next call. False when the function is not available.
bool CallShAutoComplete(HWND edit, DWORD flags);
