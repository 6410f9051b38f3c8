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

// The module's own string resource, translated.
int FetchModuleText(int id, char* buffer, int bufferBytes) {
    char english[STRING_TEXT_LIMIT];
    const int length =
        LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), english, sizeof english);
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
