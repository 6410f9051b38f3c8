// interaction/front_end.h - the table of primitives through which a front end shows the run.
//
// A front end (the module's dialogs, kvo's console, the tests' scripted one) fills a FrontEnd and
// installs it at program start. The functions of interaction/user_interface.h run the policy that
// does not depend on the front end (error counting, the stop rule of LogMessage, the password kept
// for the run, the "to all" answers) and call these primitives. Until a front end is installed,
// and for a null entry, nothing is shown and every prompt answers Cancel.
#pragma once

#include <cstdint>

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

// The longest name the rename prompt takes, terminator included.
constexpr int RENAME_LIMIT = 80;

struct FrontEnd {
    // Writes one line into the log: a normal line, or an error line (bold, dark red in the
    // dialog). Must leave the thread's last-error value as it found it.
    void (*appendLine)(bool isError, const char* text);
    // Optional: the same for a line in UTF-8. A front end that has it gets every line through it,
    // never through appendLine, and a line naming an archived file shows the file's Unicode name,
    // which the narrow one may have lost. The names shown by its password and replace prompts
    // come in UTF-8 too, the Unicode name where there is one.
    void (*appendUtf8Line)(bool isError, const char* text);
    // The text of string id in the run's language into buffer (bufferBytes including the
    // terminator, cut to fit); the length written, 0 and an empty buffer for an unknown id.
    int (*fetchText)(int id, char* buffer, int bufferBytes);
    // Dispatches one waiting window message if there is one; returns at once otherwise.
    void (*pumpOneMessage)();
    // The run has done done of total bytes.
    void (*setProgress)(uint64_t total, uint64_t done);
    // The end of a fatal error: lets the user read the log, then removes a temporary destination.
    void (*finishAfterFatalError)();
    // The password prompt for fileName. True for OK with the typed text in out (PASSWORD_BYTES
    // bytes, possibly empty); false for Cancel.
    bool (*runPasswordPrompt)(const char* fileName, char* out);
    // The replace prompt for the existing file name and the archived file of newSize bytes
    // modified at newTime (DOS form).
    ReplaceChoice (*runReplacePrompt)(const char* name, uint32_t newSize, uint32_t newTime);
    // The rename prompt: true for OK with the new name (at most RENAME_LIMIT - 1 bytes) in name;
    // false for Cancel, name unchanged.
    bool (*runRenamePrompt)(char* name);
    // The next-volume prompt; volumeName (PATH_LIMIT bytes) may be edited. 1 for OK, 0 for Cancel.
    int (*askNextVolume)(char* volumeName);
    // A warning box with the buttons Retry and Cancel; true for Retry. The thread's last-error
    // value is the same after it as before.
    bool (*askRetryCancel)(const char* text, const char* caption);
};

// Makes frontEnd (copied) the one the run shows itself through.
void InstallFrontEnd(const FrontEnd& frontEnd);

// The installed front end.
const FrontEnd& CurrentFrontEnd();
