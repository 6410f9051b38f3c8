// cli/commands/dialog_texts.h - the titles and control texts of the module's dialogs.
//
// The table is made at build time from the module's .rc file (scripts/rc_dialog_texts.py), the
// one place where the dialogs and their English texts are defined.
#pragma once

#include <cstddef>

struct DialogText {
    const char* dialog;  // the dialog's resource name, the context of the text's key
    const char* place;   // "title" or the control: "control ID (CLASS)"
    const char* text;    // the English text as the dialog shows it
};

extern const DialogText DIALOG_TEXTS[];
extern const size_t DIALOG_TEXT_COUNT;
