// ui/win32/dialog_front_end.h - the module's dialogs as the run's front end
// (interaction/front_end.h): the start dialog's log and progress bar, and the prompts it owns.
#pragma once

#include <cstdint>

#include "interaction/front_end.h"

// Makes the dialogs the front end of the process.
void InstallDialogFrontEnd();

// The primitives, each in the file of its dialog.
void ShowLogLine(bool isError, const char* text);
void PumpDialogMessage();
void ShowProgress(uint64_t total, uint64_t done);
void EndAfterFatalError();
bool ShowPasswordPrompt(const char* fileName, char* out);
ReplaceChoice ShowReplacePrompt(const char* name, uint32_t newSize, uint32_t newTime);
bool ShowRenamePrompt(char* name);
int ShowNextVolumePrompt(char* volumeName);
