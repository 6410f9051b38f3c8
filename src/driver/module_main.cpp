// driver/module_main.cpp - the process entry of the installer module and the end of its run.
//
// The module runs on one thread: everything from here on happens inside this function or in the
// message handling of the dialogs it starts. It never returns; the run ends with the exit code of
// the error report (255 for a cancelled run that recorded nothing else).
//
// The system starts the process here, not in the C runtime's start-up code: the module uses none
// of what that code prepares (argument vectors, the environment copy, static constructors,
// thread-local data, floating-point set-up), and leaving it out made the module 10 KiB smaller
// (2026-12-13). The C library's functions the module calls (memcpy and the like) come from the
// system's DLL, which initializes itself. Nothing may need initialization before the entry runs:
// the build fails when the link holds a static constructor (print_module_size.cmake). The stack
// the system starts the process with is aligned to 4 bytes; GCC for Windows realigns it in every
// function that keeps 16-byte values on it.
#include <windows.h>

#include "driver/run_sequence.h"
#include "driver/script/command_line.h"
#include "driver/script/installer_state.h"
#include "driver/setup_programs.h"
#include "interaction/error_report.h"
#include "interaction/run_state.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "ui/win32/dialog_front_end.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/html_view.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/system_libraries.h"

namespace {

void ReadProcessCommandLine() {
    static CommandLineInfo info;
    ReadCommandLine(GetCommandLineA(), &info);
    TextCopy(g_installer.commandTail, info.tail);
    if (info.silent) {
        g_installer.silentMode = 1;
        g_installer.commandLineSilent = true;
    }
}

}  // namespace

extern "C" __attribute__((noreturn)) void ModuleEntry() {
    InstallDialogFrontEnd();
    InstallErrorReport();
    HardenLibrarySearch();
    FillLeadByteTable();
    ReadProcessCommandLine();

    const DWORD pathLength = GetModuleFileNameA(nullptr, g_installer.modulePath, PATH_LIMIT);
    if (pathLength == 0 || pathLength >= static_cast<DWORD>(PATH_LIMIT))
        g_installer.modulePath[0] = '\0';
    SetEnvironmentVariableA("sfxname", g_installer.modulePath);

    // The dialogs' libraries, icon and logo are loaded when the start dialog first opens, which a
    // silent run may never need.
    LoadModuleCatalog(g_installer.modulePath);
    {
        // The views live from before the start dialog until after it has closed.
        HtmlView startView;
        HtmlView licenseView;
        const StartDialogSteps steps = StartDialogStepsFor(&startView, &licenseView);
        // A dialog that could not be created ran no step of the run: the setup programs must not
        // start on a destination that was never installed.
        const bool dialogRan = RunStartSteps(&steps);
        if (!dialogRan) g_errorReport.RecordCode(ExitCode::Fatal);
        LeaveStartDialog();

        if (dialogRan && g_run.stopState == STOP_NONE && g_run.errorCount == 0)
            RunScript(MODULE_SCRIPT_HOST, nullptr, g_installer.script, PhaseFinal);
    }
    ReleaseStartDialog();
    if (g_installer.tempMode) RemoveTempFolder();
    WipeKeptPassword();
    if (g_installer.scriptLength > 0) MemFree(g_installer.script);

    if (g_errorReport.exitCode == ExitCode::Done && g_run.stopState != STOP_NONE)
        g_errorReport.RecordCode(ExitCode::Cancelled);
    g_run.stopState = STOP_CLOSED;
    ExitProcess(static_cast<UINT>(g_errorReport.exitCode));
}
