// unit/cli/kvo_run.h - running kvo commands in the test process and reading what they leave.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "platform/system.h"
#include "support/scripted_ui.h"

// One kvo command as a fresh process would run it: clean run state, scripted prompts.
inline int Kvo(const std::vector<std::string>& args) {
    ResetRun();
    return RunKvo(args);
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// An archived path (`\` between folders) as kvo shows it on this system.
inline std::string Shown(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = ShownPathSeparator();
    }
    return path;
}
