// support/scripted_ui.cpp - the front end of the tests, over the ScriptedUi recorder.
#include "support/scripted_ui.h"

#include <cstdio>
#include <cstring>

#include "crypt/key_setup.h"
#include "interaction/error_report.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/base.h"
#include "ui/message_catalog.h"

namespace {

// Moves the front answer out and pops it. On an empty queue it returns false and leaves *out as
// the caller set it, which is why every caller presets its default.
template <typename T>
bool TakeFront(std::deque<T>& queue, T* out) {
    if (queue.empty()) return false;
    *out = std::move(queue.front());
    queue.pop_front();
    return true;
}

// Copies at most outBytes - 1 bytes and always ends with a zero, so a 10-character answer into 8
// bytes keeps 7 characters. outBytes must be at least 1.
void CopyCut(char* out, const std::string& text, size_t outBytes) {
    size_t length = std::min(text.size(), outBytes - 1);
    memcpy(out, text.data(), length);
    out[length] = 0;
}

void RecordLine(bool isError, const char* text) {
    TheUi().lines.push_back({isError ? LineKind::Error : LineKind::Normal, text});
    if (isError && TheUi().echoErrors) fprintf(stderr, "%s\n", text);
}

int FetchText(int id, char* buffer, int bufferBytes) {
    return FetchTranslatedText(CompiledEnglishText(id), buffer, bufferBytes);
}

void Pump() {
    ++TheUi().pumpCount;
    if (TheUi().onPump) TheUi().onPump();
}

void RecordProgress(uint64_t total, uint64_t done) {
    TheUi().progress.push_back({total, done});
    Pump();
}

// Sets the run flags that a fatal finish implies and counts the call, so a test can check that a
// fatal stop happened.
void RecordFatalFinish() {
    ++TheUi().fatalFinishCount;
    g_run.finished = true;
    g_run.extracting = false;
    g_run.fatalStop = true;
}

// The file name is recorded before the queue is read, so an unanswered prompt is still counted. An
// empty queue and a nullopt answer both give false.
bool AnswerPassword(const char* fileName, char* out) {
    TheUi().passwordPrompts.push_back(fileName);
    std::optional<std::string> answer;
    if (!TakeFront(TheUi().passwordAnswers, &answer) || !answer) return false;
    CopyCut(out, *answer, PASSWORD_BYTES);
    return true;
}

ReplaceChoice AnswerReplace(const char* name, uint32_t, uint32_t) {
    TheUi().replacePrompts.push_back(name);
    ReplaceChoice choice;
    if (!TakeFront(TheUi().replaceAnswers, &choice)) return ReplaceChoice::Cancel;
    return choice;
}

// Rename prompts are not recorded; only the answer queue is read.
bool AnswerRename(char* name) {
    std::optional<std::string> answer;
    if (!TakeFront(TheUi().renameAnswers, &answer) || !answer) return false;
    CopyCut(name, *answer, RENAME_LIMIT);
    return true;
}

// An empty string answer still returns 1 and leaves volumeName as it was.
int AnswerNextVolume(char* volumeName) {
    TheUi().volumePrompts.push_back(volumeName);
    std::optional<std::string> answer;
    if (!TakeFront(TheUi().volumeAnswers, &answer) || !answer) return 0;
    if (!answer->empty()) CopyCut(volumeName, *answer, PATH_LIMIT);
    return 1;
}

// With no queued answer, retry stays false.
bool AnswerRetryCancel(const char* text, const char*) {
    TheUi().retryPrompts.push_back(text);
    bool retry = false;
    TakeFront(TheUi().retryAnswers, &retry);
    return retry;
}

// The scripted front end and the error report are the tests' from the start of the process.
const bool installedAtStart = [] {
    // Runs during static initialization, before main. Callbacks not assigned here stay null from
    // the {} initializer.
    FrontEnd frontEnd = {};
    frontEnd.appendLine = RecordLine;
    frontEnd.fetchText = FetchText;
    frontEnd.pumpOneMessage = Pump;
    frontEnd.setProgress = RecordProgress;
    frontEnd.finishAfterFatalError = RecordFatalFinish;
    frontEnd.runPasswordPrompt = AnswerPassword;
    frontEnd.runReplacePrompt = AnswerReplace;
    frontEnd.runRenamePrompt = AnswerRename;
    frontEnd.askNextVolume = AnswerNextVolume;
    frontEnd.askRetryCancel = AnswerRetryCancel;
    InstallFrontEnd(frontEnd);
    InstallErrorReport();
    return true;
}();

}  // namespace

// A function-local static is built on first use, so callbacks reached during other static
// initialization still find it constructed.
ScriptedUi& TheUi() {
    static ScriptedUi ui;
    return ui;
}

// Assigning a fresh ScriptedUi also clears onPump and sets echoErrors back to false.
void ResetRun() {
    TheUi() = ScriptedUi();
    g_run = RunState{};
    WipeKeptPassword();
    g_errorReport.Reset();
}

std::vector<std::string> ScriptedUi::Texts(LineKind kind) const {
    std::vector<std::string> texts;
    for (const RecordedLine& line : lines) {
        if (line.kind == kind) texts.push_back(line.text);
    }
    return texts;
}
