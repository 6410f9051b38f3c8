// driver/script/installer_state.h - the settings of the installer's script and the installer's
// own run state.
//
// One process-wide record, zero at program start, used by the module's driver and its script
// runner only. What the extraction needs of it (the destination, the replace policy) is passed
// down to the extraction as its options; the state that the engine and the front ends share is in
// interaction/run_state.h.
#pragma once

#include <cstdint>

#include "interaction/user_interface.h"
#include "platform/base.h"

// The phases of the installer script, numbered as the script runner receives them. They run in
// the order 7, 0, 3, 1, 5, 2, 6, 4.
enum ScriptPhase : int32_t {
    PhasePrepare = 0,      // before the start dialog is shown: texts, title, destination
    PhaseAccepted = 1,     // after the license was accepted (or not shown)
    PhaseDelete = 2,       // right after phase 5, before extraction
    PhaseLicense = 3,      // when the license dialog opens
    PhaseFinal = 4,        // after the start dialog has closed, with no window
    PhasePreExtract = 5,   // after Install, once the destination is usable
    PhasePostExtract = 6,  // after extraction
    PhaseRead = 7,         // right after the script has been read
};

struct InstallerState {
    char modulePath[PATH_LIMIT];   // the running executable, which is also the archive
    char commandTail[PATH_LIMIT];  // command line after the program name, passed to setup programs
    bool commandLineSilent;        // the command line carried the silent switch
    int32_t silentMode;    // 0 normal, 1 no interaction, other: shown, Install starts at once
    bool tempMode;         // extraction into a temporary folder removed at the end
    bool keepTempFolder;   // the user refused the TempMode question
    bool savePath;         // remember the destination folder
    char* script;          // the archive comment, NUL-terminated; null when there is none
    int32_t scriptLength;  // bytes of script; 0 when there is none
    char* installText;     // collected by the "Text" commands, or null
    char* licenseText;     // the "License" command's text, or null
    char scriptPath[PATH_LIMIT];  // destination from "Path" before a remembered one replaces it
    ReplacePolicy replacePolicy;  // from the "Overwrite" command: ask, replace all, or skip
};

extern InstallerState g_installer;
