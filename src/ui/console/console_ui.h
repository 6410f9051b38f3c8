// ui/console/console_ui.h - what kvo sets in its console front end.
//
// On a terminal the console shows one progress line on stderr, rewritten in place: the percent of
// the bytes, the speed, the time left and the last line shown (the current file). It is redrawn by
// time, not per byte or per file, erased before any other line or prompt, and never written when
// stderr is no terminal.
#pragma once

enum class ConsoleVerbosity {
    Quiet,   // errors and prompts only: no normal lines, no progress line
    Normal,  // every line, and the progress line on a terminal
};

// Makes the console kvo's front end (interaction/front_end.h).
void InstallConsoleFrontEnd();

void SetConsoleVerbosity(ConsoleVerbosity verbosity);

// Erases the progress line if it is shown (before kvo writes on its own, and at the end).
void EndProgressLine();

// kvo's own lines, in UTF-8, through the writer of the run's lines, after the progress line is
// erased: a normal line of the run (silenced by -q, and shown in the progress line), a result
// line on stdout that -q leaves (a listing), and an error line on stderr.
void ShowConsoleLine(const char* text);
void PrintLine(const char* text);
void PrintErrorLine(const char* text);
