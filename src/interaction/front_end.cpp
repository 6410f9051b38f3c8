// interaction/front_end.cpp - the installed front end, and the forwarding of the user-interface
// functions that are the front end's own.
#include "interaction/front_end.h"

#include "interaction/user_interface.h"

namespace {

FrontEnd installed;

}  // namespace

void InstallFrontEnd(const FrontEnd& frontEnd) {
    installed = frontEnd;
}

const FrontEnd& CurrentFrontEnd() {
    return installed;
}

void PumpOneMessage() {
    if (installed.pumpOneMessage != nullptr) installed.pumpOneMessage();
}

void SetProgress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
    if (installed.setProgress != nullptr) installed.setProgress(total, done);
}

void FinishAfterFatalError() {
    if (installed.finishAfterFatalError != nullptr) installed.finishAfterFatalError();
}

int AskNextVolume(char* volumeName) {
    return installed.askNextVolume != nullptr ? installed.askNextVolume(volumeName) : 0;
}

bool AskRetryCancel(const char* text, const char* caption) {
    return installed.askRetryCancel != nullptr && installed.askRetryCancel(text, caption);
}
