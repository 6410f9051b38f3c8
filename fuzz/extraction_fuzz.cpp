// fuzz/extraction_fuzz.cpp - a whole extraction run of an arbitrary archive into a scratch folder:
// names, sub-blocks, NTFS streams, the replace policy, the decoders and the CRC checks, exactly as
// the module and kvo x run them. Beyond the sanitizers it checks that nothing was written beside
// the destination folder.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetScratch();
    std::string archive = fuzz::WriteScratchFile("input.kvo", data, size);
    fuzz::ExtractIntoScratch(archive, [](const std::string& name) { return name == "input.kvo"; });
    return 0;
}
