// ui/front_end.h - the primitives each front end supplies to the shared user-interface code.
//
// A front end (the module's dialogs, kvo's console, the tests' scripted one) defines these and the
// front-end functions of ui/user_interface.h (PumpOneMessage, SetProgress, FinishAfterFatalError,
// AskNextVolume, AskRetryCancel). Everything else in user_interface.h is defined once in ui/ on
// top of them.
#pragma once

#include <cstdint>

// Writes one line into the log: a normal line, or an error line (bold, dark red in the dialog).
// Must leave the thread's last-error value as it found it.
void AppendLine(bool isError, const char* text);

// The English text of string id into buffer (bufferBytes including the terminator, cut to fit);
// the length written, 0 and an empty buffer for an unknown id. The module reads its own string
// resource; the console and the tests read the compiled table (CompiledEnglishText).
int FetchEnglishText(int id, char* buffer, int bufferBytes);

// The password prompt for fileName. True for OK with the typed text in out (PASSWORD_LIMIT bytes,
// possibly empty); false for Cancel.
bool RunPasswordPrompt(const char* fileName, char* out);

// The buttons of the replace prompt, numbered as its dialog returns them.
enum class ReplaceChoice : int {
    NotShown = 0,  // the prompt could not be shown
    Yes = 1,
    No = 2,
    YesToAll = 3,
    Rename = 4,
    Cancel = 5,
    NoToAll = 6,
};

// The replace prompt for the existing file name and the archived file of newSize bytes modified at
// newTime (DOS form).
ReplaceChoice RunReplacePrompt(const char* name, uint32_t newSize, uint32_t newTime);

// The rename prompt: true for OK with the new name (at most RENAME_LIMIT - 1 bytes) in name;
// false for Cancel, name unchanged.
bool RunRenamePrompt(char* name);
constexpr int RENAME_LIMIT = 80;
