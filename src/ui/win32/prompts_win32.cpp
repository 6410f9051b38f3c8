// ui/win32/prompts_win32.cpp - the module's English texts and its retry question.
#include <windows.h>

#include "extract/installer_state.h"
#include "ui/front_end.h"
#include "ui/user_interface.h"

int FetchEnglishText(int id, char* buffer, int bufferBytes) {
    const int length =
        LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, bufferBytes);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    return length;
}

bool AskRetryCancel(const char* text, const char* caption) {
    const DWORD lastError = GetLastError();
    const int answer = MessageBoxA(static_cast<HWND>(g_installer.messageOwner), text, caption,
                                   MB_RETRYCANCEL | MB_ICONWARNING);
    SetLastError(lastError);
    return answer == IDRETRY;
}
