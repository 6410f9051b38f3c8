// cli/commands/program_path.h - where the running kvo program lives.
#pragma once

#include <filesystem>

// The full path of the running executable; empty when the system cannot tell.
std::filesystem::path RunningProgramPath();
