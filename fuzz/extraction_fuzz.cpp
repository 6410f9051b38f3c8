// fuzz/extraction_fuzz.cpp - a whole extraction run of an arbitrary archive into a scratch folder:
// names, sub-blocks, NTFS streams, the replace policy, the decoders and the CRC checks, exactly as
// the module and kvo x run them. Beyond the sanitizers it checks that nothing was written beside
// the destination folder.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "extract/extraction.h"
#include "fuzz_target.h"
#include "support/scripted_ui.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetScratch();
    fuzz::ResetProcessState();
    TheUi().passwordAnswers.push_back(std::string("fuzz"));
    TheUi().replaceAnswers.push_back(ReplaceChoice::YesToAll);
    std::string archive = fuzz::WriteScratchFile("input.kvo", data, size);

    std::string previous = fs::current_path().string();
    if (chdir((fuzz::ScratchFolder() + "/dest").c_str()) != 0) abort();
    RunExtraction(archive.c_str(), nullptr);
    if (chdir(previous.c_str()) != 0) abort();

    // The scratch folder must hold the archive and the destination, nothing else.
    for (auto& item : fs::directory_iterator(fuzz::ScratchFolder())) {
        std::string name = item.path().filename().string();
        if (name != "input.kvo" && name != "dest") {
            fprintf(stderr, "extraction wrote outside the destination: %s\n", name.c_str());
            abort();
        }
    }
    return 0;
}
