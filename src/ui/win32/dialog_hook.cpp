// ui/win32/dialog_hook.cpp - the first stop of every message of every dialog of the module.
#include "ui/win32/dialog_hook.h"

void DialogHook(HWND, UINT, WPARAM, const char*) {}
