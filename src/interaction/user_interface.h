// interaction/user_interface.h - the functions through which the engine talks to the user.
//
// Every program installs one front end (interaction/front_end.h): the module's dialogs
// (ui/win32), the console of kvo (ui/console), or the scripted one of the tests
// (tests/support/scripted_ui). The line and prompt policy that does not depend on the front end
// (error counting, the stop rule of LogMessage, the password kept for the run, the "to all"
// answers) is defined here once, on top of the front end's primitives. Formats are printf-style
// with the subset that wsprintf also knows (%s, %d, %u, %x with width and zero padding); a
// formatted line is cut at LOG_LINE_LIMIT - 1 bytes.
#pragma once

#include <cstdint>

#include "platform/base.h"

#define KVO_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

constexpr int LOG_LINE_LIMIT = 1024;  // bytes of one formatted line, terminator included

// ---- Output ----------------------------------------------------------------------------------

// A normal line.
void ShowMessage(const char* format, ...) KVO_PRINTF(1, 2);
// An already formatted text as a normal line, unchanged (a '%' in it stays).
void ShowLine(const char* text);
// An error line, counted in errorCount. A null format only counts; an empty one does nothing.
void ShowError(const char* format, ...) KVO_PRINTF(1, 2);
// The error channel of the engine: as ShowError, but silent once a stop was requested.
void LogMessage(const char* format, ...) KVO_PRINTF(1, 2);
// The lines that name an archived file: format has one %s, which shows the file. A front end that
// takes UTF-8 lines gets wideName there when there is one; others get the narrow name. Apart from
// that, as ShowMessage, ShowError and LogMessage.
void ShowFileMessage(const char* format, const char* name, const WideChar* wideName);
void ShowFileError(const char* format, const char* name, const WideChar* wideName);
void LogFileMessage(const char* format, const char* name, const WideChar* wideName);
// "Extracting %s" or "Skipping %s" as a normal line naming the file, then one message is
// dispatched. False tells the caller to stop.
bool AnnounceFile(const char* name, const WideChar* wideName, bool skipping);
// Progress of the run from the low 32 bits of done and total; the extra counters are unused.
// Dispatches one message.
void SetProgress(uint64_t total, uint64_t done, uint64_t extra1, uint64_t extra2);
// The progress bar position 0..100 for done of total, in 32-bit arithmetic without overflow.
uint32_t ProgressPercent(uint32_t done, uint32_t total);
// Dispatches one waiting window message if there is one; returns at once otherwise.
void PumpOneMessage();
// The end of a fatal error: lets the user read the log, then removes a temporary destination.
void FinishAfterFatalError();

// ---- Prompts ---------------------------------------------------------------------------------

// What to do with an output file that exists already; the "to all" answers of the replace prompt
// change it for the rest of the run.
enum class ReplacePolicy : char {
    Ask,           // show the replace prompt
    ReplaceAll,    // replace without asking
    SkipExisting,  // keep the existing file without asking
};

// The answer AskReplace leaves for its caller.
enum class ReplaceAnswer : char {
    Yes = 'Y',     // replace the existing file
    No = 'N',      // keep the existing file
    Rename = 'R',  // write under the new name now in the name buffer
    Cancel = 'C',  // cancel the extraction (stopState is set)
};

// The password for an encrypted file, asked once per run and kept. out holds PASSWORD_BYTES
// bytes. False when out is empty: cancelled (the run then stops) or an empty entry.
// wideName, the file's Unicode name, may be null.
bool AskPassword(char* out, const char* fileName, const WideChar* wideName = nullptr);
// Overwrites the kept password with zero bytes.
void WipeKeptPassword();
// volumeName (PATH_LIMIT bytes, in and out) may be edited by the user. 1 for OK, 0 for Cancel.
int AskNextVolume(char* volumeName);
// Asks whether the existing file name (PATH_LIMIT bytes) is to be replaced by the archived one of
// newSize bytes, modified at newTime (DOS date in the high 16 bits, time in the low 16 bits), or
// answers by *policy without asking. *answer is left as it was when the prompt cannot be shown;
// returns *answer.
// wideName, the Unicode form of name, may be null.
ReplaceAnswer AskReplace(ReplacePolicy* policy, ReplaceAnswer* answer, char* name,
                         const WideChar* wideName, uint32_t newSize, uint32_t newTime);
// A warning box owned by messageOwner with the buttons Retry and Cancel; true for Retry. The
// thread's last-error value is the same after it as before.
bool AskRetryCancel(const char* text, const char* caption);

// ---- Texts -----------------------------------------------------------------------------------

// The text of string id (interaction/string_table.h), translated, in one of 8 rotating 256-byte
// buffers; valid until seven further calls. Unknown ids give "".
const char* LoadText(int id);
