// fuzz/script_runner_fuzz.cpp - the installer script runner on arbitrary comments: every phase in
// the module's order, with actions that only run the argument rules a real host would run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/script/command_rules.h"
#include "driver/script/script_runner.h"
#include "fuzz_target.h"
#include "platform/memory.h"

namespace {

void SetTitle(void*, const char*) {}
bool ReadProgramFiles(char* out, int outBytes) {
    snprintf(out, outBytes, "C:\\Program Files");
    return true;
}
void ApplyPath(void*, const char* value) {
    char path[PATH_LIMIT];
    char registryName[PATH_LIMIT];
    ResolvePathValue(value, ReadProgramFiles, path);
    RegistryValueName(path, registryName);
}
void ApplyTempMode(void*, const char* value, ScriptArguments arguments) {
    char question[SCRIPT_LINE_LIMIT];
    char title[SCRIPT_LINE_LIMIT];
    SplitTempModeQuestion(value, arguments, question, title);
}
bool NameNeverExists(const char*) {
    return false;
}
void RunSetupProgram(char* commandLine, bool) {
    SplitSetupCommand(commandLine, " /tail", NameNeverExists);
}
void DeleteMatching(const char* mask) {
    (void)DeleteMaskStaysInside(mask);
}
void CreateShortcut(ScriptArguments arguments) {
    char target[SCRIPT_LINE_LIMIT];
    char parameters[SCRIPT_LINE_LIMIT];
    SplitShortcutTarget(arguments[1], NameNeverExists, target, parameters);
}

const ScriptPhase PHASES[] = {PhaseRead,       PhasePrepare, PhaseLicense,     PhaseAccepted,
                              PhasePreExtract, PhaseDelete,  PhasePostExtract, PhaseFinal};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetProcessState();
    std::vector<char> script(data, data + size);
    script.push_back(0);
    ScriptHost host{SetTitle,        ApplyPath,      ApplyTempMode,
                    RunSetupProgram, DeleteMatching, CreateShortcut};
    for (ScriptPhase phase : PHASES)
        RunScript(host, nullptr, script.data(), phase);
    // The texts are the program's to free once its dialogs have shown them.
    MemFree(g_installer.installText);
    MemFree(g_installer.licenseText);
    g_installer = InstallerState{};
    return 0;
}
