// fuzz/fuzz_target.h - what every fuzz target shares: the libFuzzer entry point, a scratch
// folder per run and the state of a fresh process before each input.
//
// A target is built twice: with libFuzzer in the `fuzz` preset, and in the other host builds as a
// replay program (replay_main.cpp) that runs the checked-in seeds and regressions under the
// sanitizers, so that every input once found stays covered by the normal test run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// A folder of this process under /tmp (or $TMPDIR), created on first use and emptied on request.
// Targets that read files write their input there; extraction writes below its "dest" folder.
const std::string& ScratchFolder();
// Removes everything below the scratch folder and recreates it with an empty "dest" inside.
void ResetScratch();
// Writes data to name inside the scratch folder and returns the full path.
std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size);
// Every counter, queue, error report and installer setting back to the state of a new process.
void ResetProcessState();

// A whole extraction run of archive (a file in the scratch folder) into the scratch folder's
// "dest", as the module and kvo x run it, from the state of a new process, with "fuzz" as the
// password and "yes to all" as the replace answer. Aborts when the scratch folder then holds
// anything beside "dest" and the inputs (the names for which isInput is true).
void ExtractIntoScratch(const std::string& archive, bool (*isInput)(const std::string& name));

// Decodes packed as one entry of the given unpack version, or as two when twoEntries (the second
// solid, on the same decoder, reading on where the first stopped), each cut at unpackedSize.
// Aborts when an entry hands out more than that.
void DecodeEntries(const uint8_t* packed, size_t size, int version, bool twoEntries,
                   int64_t unpackedSize);

}  // namespace fuzz
