// extract/installer_state.h - the run state of the installer and the settings of its script.
//
// One process-wide record, zero at program start. The engine reads only stopState, dialogWindow,
// messageOwner, password, overwriteAll, skipExisting and errorCount; the driver and the front ends
// own the rest. Window handles are kept as void* so that layers below the Windows front end can
// carry them; the icon, the logo bitmap and the two HTML views live with the module's driver,
// the only code that uses them.
#pragma once

#include <cstdint>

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

// stopState values. Every non-zero value means "stop".
constexpr int32_t STOP_NONE = 0;
constexpr int32_t STOP_REQUESTED = 1;  // Cancel, declined license, refused TempMode, cancelled prompt
constexpr int32_t STOP_CLOSED = 2;     // the start dialog has closed, or the run has ended

constexpr int PASSWORD_LIMIT = 128;  // bytes, terminator included

struct InstallerState {
    char modulePath[PATH_LIMIT];   // the running executable, which is also the archive
    char commandTail[PATH_LIMIT];  // command line after the program name, passed to setup programs
    bool commandLineSilent;        // the command line carried the silent switch
    int32_t silentMode;            // 0 normal, 1 no interaction, other: shown, Install starts at once
    bool tempMode;                 // extraction into a temporary folder removed at the end
    bool keepTempFolder;           // the user refused the TempMode question
    bool savePath;                 // remember the destination folder
    char* script;                  // the archive comment, NUL-terminated; null when there is none
    int32_t scriptLength;          // bytes of script; 0 when there is none
    char* installText;             // collected by the "Text" commands, or null
    char* licenseText;             // the "License" command's text, or null
    char scriptPath[PATH_LIMIT];   // destination from "Path" before a remembered one replaces it
    bool textShown;                // the text window holds the log, no longer the installer text
    char password[PASSWORD_LIMIT]; // first non-empty password of the run; wiped at exit
    bool overwriteAll;             // replace existing files without asking
    bool skipExisting;             // keep existing files without asking
    void* dialogWindow;            // the start dialog while it exists: owner of every prompt
    void* messageOwner;            // the start dialog, owner of the error message boxes
    int32_t stopState;             // STOP_NONE, STOP_REQUESTED or STOP_CLOSED
    int32_t errorCount;            // error lines written, plus failed uses of the destination
    bool finished;                 // the Install button has turned into "Close"
    bool extracting;               // the Install steps are running
    bool fatalStop;                // a fatal error has ended the extraction
};

extern InstallerState g_installer;

// Overwrites the remembered password with zero bytes in a way the compiler cannot drop.
void WipePassword();
