// ui/win32/prompts_win32.cpp - the module's texts, its retry question, and the dialogs installed
// as the run's front end.
#include <windows.h>

#include "interaction/front_end.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "ui/message_catalog.h"
#include "ui/win32/dialog_front_end.h"
#include "ui/win32/start_dialog.h"

namespace {

// String resource id of the module into english (STRING_TEXT_LIMIT bytes, cut to fit) in the ANSI
// code page, as LoadStringA reads it; the length, 0 when there is no such string. Through kernel32:
// the log lines of a silent installation, which loads no user32, come from here.
int LoadModuleString(int id, char* english) {
    // The strings are kept in blocks of 16, each a length in UTF-16 units and that many units.
    constexpr int STRINGS_PER_BLOCK = 16;
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id / STRINGS_PER_BLOCK + 1), RT_STRING);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const WCHAR* unit =
        loaded != nullptr ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (unit == nullptr) return 0;
    const WCHAR* const end = unit + SizeofResource(module, found) / sizeof(WCHAR);
    for (int skip = id % STRINGS_PER_BLOCK; skip > 0 && unit < end; skip--)
        unit += 1 + *unit;
    if (unit >= end || *unit == 0 || *unit > end - unit - 1) return 0;
    // The resource strings are English: one byte for each unit in any ANSI code page.
    const int units = *unit < STRING_TEXT_LIMIT - 1 ? *unit : STRING_TEXT_LIMIT - 1;
    const int length = WideCharToMultiByte(CP_ACP, 0, unit + 1, units, english,
                                           STRING_TEXT_LIMIT - 1, nullptr, nullptr);
    english[length] = 0;
    return length;
}

// The module's own string resource, translated.
int FetchModuleText(int id, char* buffer, int bufferBytes) {
    char english[STRING_TEXT_LIMIT];
    const int length = LoadModuleString(id, english);
    return FetchTranslatedText(length > 0 ? english : nullptr, buffer, bufferBytes);
}

bool ShowRetryCancel(const char* text, const char* caption) {
    const DWORD lastError = GetLastError();
    const int answer =
        MessageBoxA(g_startDialog.messageOwner, text, caption, MB_RETRYCANCEL | MB_ICONWARNING);
    SetLastError(lastError);
    return answer == IDRETRY;
}

}  // namespace

void InstallDialogFrontEnd() {
    FrontEnd frontEnd = {};
    frontEnd.appendLine = ShowLogLine;
    frontEnd.fetchText = FetchModuleText;
    frontEnd.pumpOneMessage = PumpDialogMessage;
    frontEnd.setProgress = ShowProgress;
    frontEnd.finishAfterFatalError = EndAfterFatalError;
    frontEnd.runPasswordPrompt = ShowPasswordPrompt;
    frontEnd.runReplacePrompt = ShowReplacePrompt;
    frontEnd.runRenamePrompt = ShowRenamePrompt;
    frontEnd.askNextVolume = ShowNextVolumePrompt;
    frontEnd.askRetryCancel = ShowRetryCancel;
    InstallFrontEnd(frontEnd);
}
