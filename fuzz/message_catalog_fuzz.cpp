// fuzz/message_catalog_fuzz.cpp - the message block reader on an arbitrary module file: the search
// for the marker before the archive, the block's escapes and line marks, and every lookup the
// module makes through it: each string-table text through LoadText, each dialog's title and
// control texts (translated in place, as the dialog hook does), each dialog's scale entry with the
// geometry of the dialog and a child scaled by it, and the layout entry.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands/dialog_texts.h"
#include "fuzz_target.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "ui/message_catalog.h"

namespace {

// Rectangles a scaled dialog may meet: an ordinary dialog, and the extremes of the coordinates.
const LayoutRect WINDOWS[] = {{100, 80, 500, 380}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
const LayoutRect CHILDREN[] = {{120, 120, 200, 143}, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}};
const int32_t CLIENT_SIZES[] = {394, INT32_MAX, INT32_MIN};

void LayOut(int32_t widthPercent, int32_t heightPercent) {
    for (const LayoutRect& window : WINDOWS) {
        for (int32_t client : CLIENT_SIZES) {
            const int32_t frameX = DialogFrameX(window, client);
            const int32_t frameY = DialogFrameY(window, client);
            (void)ScaledDialogSize(client, client, frameX, frameY, widthPercent, heightPercent);
            for (const LayoutRect& child : CHILDREN)
                (void)ScaledChildBox(child, window, frameX, frameY, widthPercent, heightPercent);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetProcessState();
    fuzz::WriteScratchFile("setup.exe", data, size);
    // The module names its own file in its Windows form.
    const std::string moduleName = fuzz::ScratchFolder() + "\\setup.exe";
    ReadMessageBlock(g_messageCatalog, moduleName.c_str());
    DetectRightToLeft(g_messageCatalog, false);

    for (int id = MSG_SELECT_FOLDER - 1; id <= MSG_DEFAULT_TEXT_6 + 1; id++)
        (void)LoadText(id);
    const char* dialog = nullptr;
    for (size_t i = 0; i < DIALOG_TEXT_COUNT; i++) {
        char text[WINDOW_TEXT_BYTES];
        snprintf(text, sizeof text, "%s", DIALOG_TEXTS[i].text);
        Translate(g_messageCatalog, text, text, sizeof text, DIALOG_TEXTS[i].dialog,
                  TextKind::Dialog);
        if (dialog != nullptr && strcmp(dialog, DIALOG_TEXTS[i].dialog) == 0) continue;
        dialog = DIALOG_TEXTS[i].dialog;
        int32_t widthPercent, heightPercent;
        if (DialogScale(g_messageCatalog, dialog, &widthPercent, &heightPercent))
            LayOut(widthPercent, heightPercent);
    }
    // A caller's buffer of one byte takes only the terminator.
    char tiny[1];
    Translate(g_messageCatalog, LAYOUT_CONTEXT, tiny, sizeof tiny, LAYOUT_CONTEXT,
              TextKind::Dialog);
    ReleaseCatalog(g_messageCatalog);
    return 0;
}
