// ui/prompts.cpp - what the password and replace prompts mean for the run, whatever shows them.
//
// The password is asked once per run and kept in the installer state; the "to all" answers of the
// replace prompt are kept for the rest of the run; Cancel in either prompt requests the stop. The
// front end only shows the prompt and returns the button (ui/front_end.h).
#include <cstring>

#include "extract/installer_state.h"
#include "platform/file_system.h"
#include "ui/front_end.h"
#include "ui/user_interface.h"

namespace {

void CopyPassword(char* out, const char* password) {
    strncpy(out, password, PASSWORD_LIMIT - 1);
    out[PASSWORD_LIMIT - 1] = 0;
}

}  // namespace

bool AskPassword(char* out, const char* fileName) {
    if (g_installer.password[0] == 0) {
        char typed[PASSWORD_LIMIT] = {};
        bool accepted = RunPasswordPrompt(fileName, typed);
        typed[PASSWORD_LIMIT - 1] = 0;
        if (!accepted) {
            memset(typed, 0, sizeof typed);
            out[0] = 0;
            g_installer.stopState = STOP_REQUESTED;
            return false;
        }
        // An empty entry stays unremembered, so the next encrypted file asks again.
        CopyPassword(g_installer.password, typed);
        memset(typed, 0, sizeof typed);
    }
    CopyPassword(out, g_installer.password);
    return out[0] != 0;
}

ReplaceAnswer AskReplace(ReplaceAnswer* answer, char* name, uint32_t newSize, uint32_t newTime) {
    for (;;) {
        ReplaceChoice choice;
        if (g_installer.overwriteAll) {
            choice = ReplaceChoice::Yes;
        } else if (g_installer.skipExisting) {
            choice = ReplaceChoice::No;
        } else {
            choice = RunReplacePrompt(name, newSize, newTime);
        }
        switch (choice) {
        case ReplaceChoice::YesToAll:
            g_installer.overwriteAll = true;
            [[fallthrough]];
        case ReplaceChoice::Yes:
            // A read-only file could not be replaced otherwise.
            ClearAttributes(name, nullptr);
            *answer = ReplaceAnswer::Yes;
            return *answer;
        case ReplaceChoice::NoToAll:
            g_installer.skipExisting = true;
            [[fallthrough]];
        case ReplaceChoice::No:
            *answer = ReplaceAnswer::No;
            return *answer;
        case ReplaceChoice::Cancel:
            g_installer.stopState = STOP_REQUESTED;
            *answer = ReplaceAnswer::Cancel;
            return *answer;
        case ReplaceChoice::Rename:
            if (RunRenamePrompt(name)) {
                *answer = ReplaceAnswer::Rename;
                return *answer;
            }
            break;  // the rename was cancelled: ask again
        case ReplaceChoice::NotShown:
        default:
            return *answer;
        }
    }
}
