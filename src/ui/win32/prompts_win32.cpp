// ui/win32/prompts_win32.cpp - the module's prompts and its English texts.
//
// The password, next-volume, replace and rename prompts are answered as cancelled: an archive
// that needs them stops cleanly with the cancel code instead of extracting half-way.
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

bool RunPasswordPrompt(const char*, char*) {
    return false;
}

ReplaceChoice RunReplacePrompt(const char*, uint32_t, uint32_t) {
    return ReplaceChoice::Cancel;
}

bool RunRenamePrompt(char*) {
    return false;
}

int AskNextVolume(char*) {
    return 0;
}

bool AskRetryCancel(const char* text, const char* caption) {
    const DWORD lastError = GetLastError();
    const int answer = MessageBoxA(static_cast<HWND>(g_installer.messageOwner), text, caption,
                                   MB_RETRYCANCEL | MB_ICONWARNING);
    SetLastError(lastError);
    return answer == IDRETRY;
}
