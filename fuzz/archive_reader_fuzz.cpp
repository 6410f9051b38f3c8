// fuzz/archive_reader_fuzz.cpp - the archive reader on arbitrary files: finding the signature,
// the archive header and every block header of the chain, encrypted headers included (the
// password prompt is answered with a fixed password, so the decrypting path runs too).
#include <cstring>

#include "archive/archive_reader.h"
#include "fuzz_target.h"
#include "support/scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetProcessState();
    TheUi().passwordAnswers.push_back(std::string("fuzz"));
    std::string path = fuzz::WriteScratchFile("reader.kvo", data, size);

    ArchiveOptions options;
    ArchiveReader reader(&options);
    if (!reader.OpenAndIdentify(path.c_str(), nullptr)) return 0;
    // The chain only moves forward, so this ends at the end of the file at the latest.
    while (reader.IsOpen() && reader.ReadBlock() > 0) {
        if (reader.currentType == BLOCK_FILE) {
            reader.NormalizeAttributes();
            (void)reader.IsDirectoryEntry();
        }
        reader.SkipBlock();
    }
    return 0;
}
