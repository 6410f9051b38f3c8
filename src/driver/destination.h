// driver/destination.h - the default destination folder, the remembered one, temporary folders.
//
// The destination box starts with the current folder. "Path" replaces it by a folder resolved
// against Program Files; with "SavePath" the folder the user installed into is remembered per
// default path under HKEY_CURRENT_USER "Software\Zovex SFX" and offered again. "TempMode" puts a
// new folder under the user's temporary folder into the box, which is removed at the end of the
// run.
#pragma once

#include <windows.h>

#include "driver/script/script_reader.h"

// "Path" (phase 0): sets scriptPath, the destination box's text (the remembered folder when there
// is one) and its drop-down entries, kept until the start dialog opens if it has not.
void ApplyPathCommand(void* window, const char* value);

// Replaces folder (PATH_LIMIT bytes) by the folder remembered for it, when savePath is set and a
// remembered value of type REG_SZ that fits PATH_LIMIT exists; otherwise leaves it.
void LoadSavedDestination(char* folder);

// Remembers folder for scriptPath, when savePath is set and scriptPath is not empty.
void SaveDestination(const char* folder);

// "TempMode" (phase 1): a new temporary folder into the box; with a value, asks the user first.
void ApplyTempMode(void* window, const char* value, ScriptArguments arguments);

// The temporary folder chosen by ApplyTempMode, empty when none was chosen.
const char* ChosenTempFolder();
