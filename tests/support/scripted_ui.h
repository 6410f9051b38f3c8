// support/scripted_ui.h - the user interface of the tests: records every line, answers prompts
// from queues that the test fills.
//
// It is installed as the front end (interaction/front_end.h) when the program starts, so the
// shared policy of interaction/ (error counting, LogMessage's stop rule, the kept password, the
// "to all" answers) runs as it does in the module. A prompt whose queue is empty answers Cancel,
// like a console without a terminal, and is still counted, so a test can check that no prompt was
// expected.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interaction/front_end.h"

enum class LineKind { Normal, Error };

struct RecordedLine {
    LineKind kind;
    std::string text;
};

struct ProgressReport {
    uint64_t total;
    uint64_t done;
};

struct ScriptedUi {
    // What the run showed.
    std::vector<RecordedLine> lines;
    std::vector<ProgressReport> progress;
    int pumpCount = 0;
    int fatalFinishCount = 0;

    // Answers, taken from the front. nullopt for a password or volume means Cancel; a volume
    // answer's string replaces the volume name (an empty one keeps it).
    std::deque<std::optional<std::string>> passwordAnswers;
    std::deque<ReplaceChoice> replaceAnswers;
    std::deque<std::optional<std::string>> renameAnswers;
    std::deque<std::optional<std::string>> volumeAnswers;
    std::deque<bool> retryAnswers;

    // The names each prompt was shown for, in order.
    std::vector<std::string> passwordPrompts;
    std::vector<std::string> replacePrompts;
    std::vector<std::string> volumePrompts;
    std::vector<std::string> retryPrompts;

    // Runs on every PumpOneMessage: where a test presses Cancel during a run.
    std::function<void()> onPump;
    // Error lines are also written to stderr, for death tests that match the message.
    bool echoErrors = false;

    // The texts of the lines of one kind, in order.
    std::vector<std::string> Texts(LineKind kind) const;
};

// The one instance the front-end functions use.
ScriptedUi& TheUi();

// Empties the recorder and the queues and zeroes the run state, the kept password and the error
// report: the state of a fresh process.
void ResetRun();
