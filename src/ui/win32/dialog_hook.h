// ui/win32/dialog_hook.h - translation, scaling and layout direction of the module's dialogs.
#pragma once

#include <windows.h>

// Loads the process's message catalog from the file fileName (the module's own path) and decides
// the layout direction. Called once, before the first dialog and the first LoadText.
void LoadModuleCatalog(const char* fileName);

// Called by each dialog procedure with each message before it handles the message itself, with
// the dialog's resource name. It never consumes a message: on the font message, which comes while
// the dialog is created and before its controls, it turns on the right-to-left layout when the
// catalog asks for it; on the initialization message it localizes the dialog, before the dialog's
// own initialization sets texts that are not to be translated (names, paths).
void DialogHook(HWND dialog, UINT message, WPARAM wParam, const char* dialogName);

// Translates the title and every child's text of dialog and applies its scale entry.
void LocalizeDialog(HWND dialog, const char* dialogName);
