// ui/win32/dialog_hook.cpp - translation, scaling and layout direction of the module's dialogs.
//
// The geometry is computed by the portable functions of ui/message_catalog from the rectangles
// taken here before anything moves, so every child is placed relative to the dialog as the
// template laid it out.
#include "ui/win32/dialog_hook.h"

#include "ui/message_catalog.h"

namespace {

// A dialog's child walk stops after this many children (a guard against a cyclic sibling chain).
constexpr int CHILD_WALK_LIMIT = 512;
constexpr char RTL_DIALOG[] = "RTL";

LayoutRect ToLayout(const RECT& rect) {
    return {static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top),
            static_cast<int32_t>(rect.right), static_cast<int32_t>(rect.bottom)};
}

void TranslateWindowText(HWND window, const char* dialogName) {
    char text[WINDOW_TEXT_BYTES];
    if (GetWindowTextA(window, text, sizeof(text)) <= 0) return;
    Translate(g_messageCatalog, text, text, sizeof(text), dialogName, TextKind::Dialog);
    SetWindowTextA(window, text);
}

}  // namespace

void LoadModuleCatalog(const char* fileName) {
    ReadMessageBlock(g_messageCatalog, fileName, fileName);
    const bool rtlDialog = FindResourceA(nullptr, RTL_DIALOG, MAKEINTRESOURCEA(5)) != nullptr;
    DetectRightToLeft(g_messageCatalog, rtlDialog);
}

void DialogHook(HWND dialog, UINT message, WPARAM, const char* dialogName) {
    if (message == WM_SETFONT && g_messageCatalog.rightToLeft) {
        const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
        SetWindowLongPtrA(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
    } else if (message == WM_INITDIALOG) {
        LocalizeDialog(dialog, dialogName);
    }
}

void LocalizeDialog(HWND dialog, const char* dialogName) {
    int32_t widthPercent, heightPercent;
    const bool scaled = DialogScale(g_messageCatalog, dialogName, &widthPercent, &heightPercent);
    RECT windowRect, clientRect;
    GetWindowRect(dialog, &windowRect);
    GetClientRect(dialog, &clientRect);
    const LayoutRect window = ToLayout(windowRect);
    const int32_t frameX = DialogFrameX(window, clientRect.right);
    const int32_t frameY = DialogFrameY(window, clientRect.bottom);
    if (scaled) {
        const LayoutBox size = ScaledDialogSize(clientRect.right, clientRect.bottom, frameX, frameY,
                                                widthPercent, heightPercent);
        SetWindowPos(dialog, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
    }
    TranslateWindowText(dialog, dialogName);

    const int32_t childFrameY = frameY - GetSystemMetrics(SM_CYDLGFRAME);
    HWND first = GetWindow(dialog, GW_CHILD);
    HWND child = first;
    for (int walked = 0; child != nullptr && walked < CHILD_WALK_LIMIT; walked++) {
        TranslateWindowText(child, dialogName);
        if (scaled) {
            RECT childRect;
            GetWindowRect(child, &childRect);
            const LayoutBox box = ScaledChildBox(ToLayout(childRect), window, frameX, childFrameY,
                                                 widthPercent, heightPercent);
            SetWindowPos(child, nullptr, box.x, box.y, box.width, box.height, SWP_NOZORDER);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}
