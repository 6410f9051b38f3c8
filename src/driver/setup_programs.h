// driver/setup_programs.h - setup programs, deletion before extraction, the temporary folder's end.
//
// All of them work in the current folder, which Install has made the destination folder.
#pragma once

// "Setup" (phase 4) and "Presetup" (phase 5): starts the program or document of commandLine (a
// script-line buffer, extended in place by the module's command-line tail). Waits for it to end
// for "Presetup" and in temp mode; a "Presetup" program that does not exist is skipped.
void RunSetupProgram(char* commandLine, bool isPresetup);

// "Delete" (phase 2): deletes the entries matching mask in the current folder. A file in use is
// renamed and deleted at the next restart. Masks that reach outside the folder do nothing.
void DeleteMatching(const char* mask);

// Deletes the current folder with everything in it, if it is the temporary folder this run made
// and the user did not refuse the temp-mode question.
void RemoveTempFolder();
