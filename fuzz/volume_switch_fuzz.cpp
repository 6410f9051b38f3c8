// fuzz/volume_switch_fuzz.cpp - a whole extraction run through a set of volumes made from one
// input: the moves from volume to volume, entries cut at volume ends, their per-part CRCs, and
// volumes that end early, repeat or belong to another set. The input's first four bytes give the
// sizes of the first two volumes (16 bits each, little-endian); the rest is the third, none when
// empty. The set is first.part1.kvo, the second and third volumes are there under both
// numberings (first.part2.kvo and first.part1.k00, first.part3.kvo and first.part1.k01), and a
// missing volume is cancelled, as without a terminal. Beyond the sanitizers it checks that
// nothing was written beside the destination folder.
#include <filesystem>
#include <string>

#include "archive/archive_reader.h"
#include "fuzz_target.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

const char* const FIRST_VOLUME = "first.part1.kvo";
const char* const LATER_VOLUMES[2][2] = {{"first.part2.kvo", "first.part1.k00"},
                                         {"first.part3.kvo", "first.part1.k01"}};

// A next volume that is no archive ends the process (exit code 2), which would end the fuzzer
// too: such a volume is left out, and the run takes the path of a missing one.
bool IsArchive(const std::string& path) {
    ArchiveOptions options;
    TextCopy(options.password, "fuzz");
    ArchiveReader reader(&options);
    return reader.Open(path.c_str(), nullptr) && reader.Identify(true);
}

bool IsVolumeFile(const std::string& name) {
    if (name == FIRST_VOLUME) return true;
    for (const auto& names : LATER_VOLUMES) {
        if (name == names[0] || name == names[1]) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzz::ResetScratch();
    fuzz::ResetProcessState();
    size_t left = size - 4;
    size_t firstSize = (data[0] | data[1] << 8) % (left + 1);
    size_t secondSize = (data[2] | data[3] << 8) % (left - firstSize + 1);
    const uint8_t* first = data + 4;
    const uint8_t* later[2] = {first + firstSize, first + firstSize + secondSize};
    const size_t laterSizes[2] = {secondSize, left - firstSize - secondSize};

    std::string archive = fuzz::WriteScratchFile(FIRST_VOLUME, first, firstSize);
    for (int v = 0; v < 2; v++) {
        if (laterSizes[v] == 0) continue;
        std::string path = fuzz::WriteScratchFile(LATER_VOLUMES[v][0], later[v], laterSizes[v]);
        if (!IsArchive(path)) {
            fs::remove(path);
            continue;
        }
        fuzz::WriteScratchFile(LATER_VOLUMES[v][1], later[v], laterSizes[v]);
    }

    fuzz::ExtractIntoScratch(archive, IsVolumeFile);
    return 0;
}
