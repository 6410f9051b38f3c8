// interaction/prompts.cpp - what the password and replace prompts mean for the run, whatever
// shows them.
//
// The password is asked once per run and kept here; the "to all" answers of the replace prompt
// change the caller's policy for the rest of the run; Cancel in either prompt requests the stop.
// The front end only shows the prompt and returns the button (interaction/front_end.h).
#include "crypt/key_setup.h"
#include "crypt/wipe.h"
#include "interaction/front_end.h"
#include "interaction/run_state.h"
#include "interaction/user_interface.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace {

// The first non-empty password of the run.
char keptPassword[PASSWORD_BYTES];

bool RunPasswordPrompt(const char* fileName, char* out) {
    const FrontEnd& frontEnd = CurrentFrontEnd();
    return frontEnd.runPasswordPrompt != nullptr && frontEnd.runPasswordPrompt(fileName, out);
}

ReplaceChoice RunReplacePrompt(const char* name, uint32_t newSize, uint32_t newTime) {
    const FrontEnd& frontEnd = CurrentFrontEnd();
    return frontEnd.runReplacePrompt != nullptr ? frontEnd.runReplacePrompt(name, newSize, newTime)
                                                : ReplaceChoice::Cancel;
}

// The name a prompt shows: in UTF-8 (the Unicode name when there is one) for a front end that
// takes UTF-8, the narrow name itself otherwise.
const char* ShownName(const char* name, const WideChar* wideName, char* buffer, int bufferBytes) {
    if (CurrentFrontEnd().appendUtf8Line == nullptr) return name;
    if (wideName != nullptr && wideName[0] != 0) {
        WideToUtf8(wideName, buffer, bufferBytes);
    } else {
        AnsiToUtf8(name, buffer, bufferBytes);
    }
    return buffer;
}

bool RunRenamePrompt(char* name) {
    const FrontEnd& frontEnd = CurrentFrontEnd();
    return frontEnd.runRenamePrompt != nullptr && frontEnd.runRenamePrompt(name);
}

}  // namespace

bool AskPassword(char* out, const char* fileName, const WideChar* wideName) {
    if (keptPassword[0] == 0) {
        char typed[PASSWORD_BYTES] = {};
        char shown[PATH_LIMIT * 3];
        bool accepted =
            RunPasswordPrompt(ShownName(fileName, wideName, shown, sizeof shown), typed);
        typed[PASSWORD_BYTES - 1] = 0;
        if (!accepted) {
            WipeSecret(typed, sizeof typed);
            out[0] = 0;
            g_run.stopState = STOP_REQUESTED;
            return false;
        }
        // An empty entry stays unremembered, so the next encrypted file asks again.
        TextCopyBounded(keptPassword, typed, sizeof keptPassword);
        WipeSecret(typed, sizeof typed);
    }
    TextCopyBounded(out, keptPassword, PASSWORD_BYTES);
    return out[0] != 0;
}

void WipeKeptPassword() {
    WipeSecret(keptPassword, sizeof keptPassword);
}

ReplaceAnswer AskReplace(ReplacePolicy* policy, ReplaceAnswer* answer, char* name,
                         const WideChar* wideName, uint32_t newSize, uint32_t newTime) {
    for (;;) {
        ReplaceChoice choice;
        if (*policy == ReplacePolicy::ReplaceAll) {
            choice = ReplaceChoice::Yes;
        } else if (*policy == ReplacePolicy::SkipExisting) {
            choice = ReplaceChoice::No;
        } else {
            char shown[PATH_LIMIT * 3];
            choice = RunReplacePrompt(ShownName(name, wideName, shown, sizeof shown), newSize,
                                      newTime);
        }
        switch (choice) {
        case ReplaceChoice::YesToAll:
            *policy = ReplacePolicy::ReplaceAll;
            [[fallthrough]];
        case ReplaceChoice::Yes:
            // A read-only file could not be replaced otherwise.
            ClearAttributes(name, wideName);
            *answer = ReplaceAnswer::Yes;
            return *answer;
        case ReplaceChoice::NoToAll:
            *policy = ReplacePolicy::SkipExisting;
            [[fallthrough]];
        case ReplaceChoice::No:
            *answer = ReplaceAnswer::No;
            return *answer;
        case ReplaceChoice::Cancel:
            g_run.stopState = STOP_REQUESTED;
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
