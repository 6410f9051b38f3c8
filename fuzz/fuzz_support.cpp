// fuzz/fuzz_support.cpp - scratch files and per-input reset for the fuzz targets.
#include "fuzz_target.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/scripted_ui.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {
void RemoveScratch() {
    std::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
}
}  // namespace

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                           "/kvo_fuzz_" + std::to_string(getpid());
        std::error_code ignored;
        fs::create_directories(path + "/dest", ignored);
        return path;
    }();
    // Registered after the name exists, so that it runs before the name is destroyed.
    static const bool removedAtExit = atexit(RemoveScratch) == 0;
    (void)removedAtExit;
    return folder;
}

void ResetScratch() {
    std::error_code ignored;
    // Extracted folders may have lost their write permission (Unix modes are restored).
    for (auto it = fs::recursive_directory_iterator(ScratchFolder(), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(ScratchFolder(), ignored);
    fs::create_directories(ScratchFolder() + "/dest", ignored);
}

std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = ScratchFolder() + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();  // the harness itself is broken: no point going on
    if (size != 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    return path;
}

void ResetProcessState() {
    ResetRun();
}

}  // namespace fuzz
