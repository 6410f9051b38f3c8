// cli/commands/posix/program_path_posix.cpp - the running program's path from the proc file system.
#include "cli/commands/program_path.h"

#include <system_error>

std::filesystem::path RunningProgramPath() {
    std::error_code code;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", code);
    return code ? std::filesystem::path() : path;
}
