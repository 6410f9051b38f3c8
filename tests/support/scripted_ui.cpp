// support/scripted_ui.cpp - the front-end functions of the tests, over the ScriptedUi recorder.
#include "support/scripted_ui.h"

#include <cstdio>
#include <cstring>

#include "extract/error_report.h"
#include "extract/installer_state.h"
#include "ui/console/console_ui.h"
#include "ui/string_table.h"
#include "ui/user_interface.h"

namespace {

template <typename T>
bool TakeFront(std::deque<T>& queue, T* out) {
    if (queue.empty()) return false;
    *out = std::move(queue.front());
    queue.pop_front();
    return true;
}

void CopyCut(char* out, const std::string& text, size_t outBytes) {
    size_t length = std::min(text.size(), outBytes - 1);
    memcpy(out, text.data(), length);
    out[length] = 0;
}

}  // namespace

ScriptedUi& TheUi() {
    static ScriptedUi ui;
    return ui;
}

void ResetRun() {
    TheUi() = ScriptedUi();
    memset(&g_installer, 0, sizeof g_installer);
    g_errorReport.Reset();
}

std::vector<std::string> ScriptedUi::Texts(LineKind kind) const {
    std::vector<std::string> texts;
    for (const RecordedLine& line : lines) {
        if (line.kind == kind) texts.push_back(line.text);
    }
    return texts;
}

void AppendLine(bool isError, const char* text) {
    TheUi().lines.push_back({isError ? LineKind::Error : LineKind::Normal, text});
    if (isError && TheUi().echoErrors) fprintf(stderr, "%s\n", text);
}

int FetchEnglishText(int id, char* buffer, int bufferBytes) {
    const char* text = CompiledEnglishText(id);
    CopyCut(buffer, text ? text : "", static_cast<size_t>(bufferBytes));
    return static_cast<int>(strlen(buffer));
}

void PumpOneMessage() {
    ++TheUi().pumpCount;
    if (TheUi().onPump) TheUi().onPump();
}

void SetProgress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
    TheUi().progress.push_back({total, done});
    PumpOneMessage();
}

// kvo's commands set the console's verbosity and end its progress line; the scripted front end
// records every line whatever they ask.
void SetConsoleVerbosity(ConsoleVerbosity) {}
void EndProgressLine() {}

void FinishAfterFatalError() {
    ++TheUi().fatalFinishCount;
    g_installer.finished = true;
    g_installer.extracting = false;
    g_installer.fatalStop = true;
}

bool RunPasswordPrompt(const char* fileName, char* out) {
    TheUi().passwordPrompts.push_back(fileName);
    std::optional<std::string> answer;
    if (!TakeFront(TheUi().passwordAnswers, &answer) || !answer) return false;
    CopyCut(out, *answer, PASSWORD_LIMIT);
    return true;
}

ReplaceChoice RunReplacePrompt(const char* name, uint32_t, uint32_t) {
    TheUi().replacePrompts.push_back(name);
    ReplaceChoice choice;
    if (!TakeFront(TheUi().replaceAnswers, &choice)) return ReplaceChoice::Cancel;
    return choice;
}

bool RunRenamePrompt(char* name) {
    std::optional<std::string> answer;
    if (!TakeFront(TheUi().renameAnswers, &answer) || !answer) return false;
    CopyCut(name, *answer, RENAME_LIMIT);
    return true;
}

int AskNextVolume(char* volumeName) {
    TheUi().volumePrompts.push_back(volumeName);
    std::optional<std::string> answer;
    if (!TakeFront(TheUi().volumeAnswers, &answer) || !answer) return 0;
    if (!answer->empty()) CopyCut(volumeName, *answer, PATH_LIMIT);
    return 1;
}

bool AskRetryCancel(const char* text, const char*) {
    TheUi().retryPrompts.push_back(text);
    bool retry = false;
    TakeFront(TheUi().retryAnswers, &retry);
    return retry;
}
