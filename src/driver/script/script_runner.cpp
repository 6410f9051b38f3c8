// driver/script/script_runner.cpp - runs the installer script phase by phase.
//
// A command that reads a text block does not move the runner past it: the block's lines are then
// read as command lines too, and a block line naming a command is carried out like any other.
#include "driver/script/script_runner.h"

#include "platform/memory.h"
#include "platform/text.h"

const char* const CommandTable[SCRIPT_COMMAND_COUNT] = {
    "Delete",   "Text",    "Title",    "Path",    "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath",
};

int FindScriptCommand(const char* name) {
    for (int i = 0; i < SCRIPT_COMMAND_COUNT; i++) {
        if (CompareNoCase(name, CommandTable[i]) == 0) return i;
    }
    return -1;
}

namespace {

// The buffers of one line: static because the module runs on one thread and 7 x 4 KiB is more
// than a dialog procedure should put on its stack.
char g_name[SCRIPT_LINE_LIMIT];
char g_value[SCRIPT_LINE_LIMIT];
ScriptArguments g_arguments;

// Joins piece to installText with "<br>" between the old text and the new piece. Each growth
// keeps room for the next "<br>" and its terminator.
void AddInstallText(const char* piece) {
    char*& text = g_installer.installText;
    const size_t pieceLength = TextLength(piece);
    if (text == nullptr) {
        text = static_cast<char*>(ReallocOrDie(nullptr, pieceLength + 5, 1));
        TextCopy(text, piece);
        return;
    }
    const size_t oldLength = TextLength(text);
    text = static_cast<char*>(ReallocOrDie(text, oldLength + 4 + pieceLength + 5, 1));
    TextCopy(text + oldLength, "<br>");
    TextCopy(text + oldLength + 4, piece);
}

void ApplySilent(const char* value) {
    if (g_installer.silentMode == 1) return;
    g_installer.silentMode = value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : 2;
}

void ApplyOverwrite(const char* value) {
    switch (value[0]) {
    case '\0':
    case '1':
        g_installer.replacePolicy = ReplacePolicy::ReplaceAll;
        break;
    case '0':
        g_installer.replacePolicy = ReplacePolicy::Ask;
        break;
    case '2':
        g_installer.replacePolicy = ReplacePolicy::SkipExisting;
        break;
    default:
        break;
    }
}

void Carry(const ScriptHost& host, void* window, int command, bool hadEquals, const char* nextLine,
           ScriptPhase phase) {
    switch (command) {
    case CommandDelete:
        if (phase == PhaseDelete && host.deleteMatching != nullptr) host.deleteMatching(g_value);
        break;
    case CommandText:
        if (phase == PhasePrepare) {
            if (hadEquals) {
                AddInstallText(g_value);
            } else {
                char* block = ReadTextBlock(nextLine);
                AddInstallText(block);
                MemFree(block);
            }
        }
        break;
    case CommandTitle:
        if (phase == PhasePrepare && host.setTitle != nullptr) host.setTitle(window, g_value);
        break;
    case CommandPath:
        if (phase == PhasePrepare && host.applyPath != nullptr) host.applyPath(window, g_value);
        break;
    case CommandSilent:
        ApplySilent(g_value);
        break;
    case CommandOverwrite:
        ApplyOverwrite(g_value);
        break;
    case CommandSetup:
        if (phase == PhaseFinal && host.runSetupProgram != nullptr)
            host.runSetupProgram(g_value, false);
        break;
    case CommandTempMode:
        if (phase == PhaseRead) {
            if (g_installer.silentMode == 0) g_installer.silentMode = 2;
            g_installer.tempMode = true;
        } else if (phase == PhaseAccepted && host.applyTempMode != nullptr) {
            host.applyTempMode(window, g_value, g_arguments);
        }
        break;
    case CommandLicense:
        if (phase == PhaseLicense) {
            if (g_value[0] != '\0' && host.setTitle != nullptr) host.setTitle(window, g_value);
            MemFree(g_installer.licenseText);
            g_installer.licenseText = ReadTextBlock(nextLine);
        }
        break;
    case CommandPresetup:
        if (phase == PhasePreExtract && host.runSetupProgram != nullptr)
            host.runSetupProgram(g_value, true);
        break;
    case CommandShortcut:
        if (phase == PhasePostExtract && host.createShortcut != nullptr)
            host.createShortcut(g_arguments);
        break;
    case CommandSavePath:
        if (phase == PhaseRead) g_installer.savePath = true;
        break;
    case CommandExtSign:
    default:
        break;
    }
}

}  // namespace

void RunScript(const ScriptHost& host, void* window, const char* script, ScriptPhase phase) {
    if (script == nullptr) return;
    const char* position = script;
    bool hadEquals = false;
    while ((position = ReadScriptLine(position, g_name, g_value, &hadEquals)) != nullptr) {
        SplitArguments(g_value, g_arguments);
        const int command = FindScriptCommand(g_name);
        if (command >= 0) Carry(host, window, command, hadEquals, position, phase);
    }
}
