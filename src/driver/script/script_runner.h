// driver/script/script_runner.h - runs the installer script phase by phase.
//
// RunScript goes through the whole script once per phase and carries out, in the order of the
// lines, the commands that act in that phase. Settings go into g_installer; everything that acts
// on a window, the registry, files or programs goes through the ScriptHost of the program, so the
// runner itself stays free of system calls.
#pragma once

#include "driver/script/installer_state.h"
#include "driver/script/script_reader.h"

// The commands in the order in which names are looked up; the position is the command's number.
enum ScriptCommand : int {
    CommandDelete,
    CommandText,
    CommandTitle,
    CommandPath,
    CommandSilent,
    CommandOverwrite,
    CommandSetup,
    CommandTempMode,
    CommandLicense,
    CommandPresetup,
    CommandExtSign,
    CommandShortcut,
    CommandSavePath,
    SCRIPT_COMMAND_COUNT,
};

extern const char* const CommandTable[SCRIPT_COMMAND_COUNT];

// The command number of name (compared without regard to case), or -1 for any other name.
int FindScriptCommand(const char* name);

// The program's side of the commands. An absent action leaves its command without effect in this
// program: the command is still recognised and its phase still runs the other commands.
struct ScriptHost {
    // "Title" (phase 0) and a "License" value (phase 3): the new title of window.
    void (*setTitle)(void* window, const char* title);
    // "Path" (phase 0): the default destination folder from value.
    void (*applyPath)(void* window, const char* value);
    // "TempMode" (phase 1): a new temporary destination, confirmed with the user when value is set.
    void (*applyTempMode)(void* window, const char* value, ScriptArguments arguments);
    // "Presetup" (phase 5) and "Setup" (phase 4): starts commandLine, a SCRIPT_LINE_LIMIT buffer
    // that may be extended in place.
    void (*runSetupProgram)(char* commandLine, bool isPresetup);
    // "Delete" (phase 2): deletes the entries matching mask in the destination.
    void (*deleteMatching)(const char* mask);
    // "Shortcut" (phase 6).
    void (*createShortcut)(ScriptArguments arguments);
};

// Carries out every command of script that acts in phase; window is the dialog the commands act
// on (none in phase 4). A null script does nothing.
void RunScript(const ScriptHost& host, void* window, const char* script, ScriptPhase phase);
