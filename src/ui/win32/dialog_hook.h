// ui/win32/dialog_hook.h - the first stop of every message of every dialog of the module.
#pragma once

#include <windows.h>

// Called by each dialog procedure with each message before it handles the message itself, with
// the dialog's resource name. It never consumes a message. The module's dialogs are English as
// their templates define them; translation and rescaling of a dialog attach here.
void DialogHook(HWND dialog, UINT message, WPARAM wParam, const char* dialogName);
