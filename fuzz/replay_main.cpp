// fuzz/replay_main.cpp - runs fuzz inputs without libFuzzer: every file named on the command line,
// and every file inside a named folder, once each. Used by the test run to replay the seeds and
// the regressions under the sanitizers; a crash or a sanitizer report fails the run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_target.h"

namespace fs = std::filesystem;

static bool RunFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

int main(int argc, char** argv) {
    int ran = 0;
    bool ok = true;
    for (int i = 1; i < argc; i++) {
        fs::path arg = argv[i];
        if (fs::is_directory(arg)) {
            std::vector<fs::path> files;
            for (auto& item : fs::recursive_directory_iterator(arg)) {
                if (item.is_regular_file()) files.push_back(item.path());
            }
            std::sort(files.begin(), files.end());
            for (auto& file : files) {
                ok = RunFile(file) && ok;
                ran++;
            }
        } else if (fs::exists(arg)) {
            ok = RunFile(arg) && ok;
            ran++;
        }
    }
    printf("replay: %d inputs\n", ran);
    return ok ? 0 : 1;
}
