// driver/shortcuts.h - shell shortcuts made by the "Shortcut" command after extraction.
#pragma once

#include "driver/script/script_reader.h"

// "Shortcut" (phase 6): kind, target with parameters, subfolder, description, shortcut name, icon
// file. Failures are silent.
void CreateShortcutFromArguments(ScriptArguments arguments);

// Writes the shortcut file linkPath pointing at target; description, parameters and iconFile may
// be null. True when the file was saved.
bool CreateShortcut(const char* target, const char* linkPath, const char* description,
                    const char* parameters, const char* iconFile);

// The file-system path of shell folder folderId into out (PATH_LIMIT bytes); false when the shell
// has none.
bool SpecialFolderPath(int folderId, char* out);
