// fuzz/fuzz_support.cpp - scratch files, per-input reset, and the extraction and decoder runs of
// the fuzz targets.
#include "fuzz_target.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "extract/extraction.h"
#include "support/scripted_ui.h"
#include "unpack/lz_decoder.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Registered with atexit by ScratchFolder, so the scratch folder goes when the process ends; the
// error code is passed so that a failed removal neither throws nor stops the exit.
void RemoveScratch() {
    std::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
}

// Context that DecodeEntries hands to the decoder's callbacks. data, size and position describe
// the packed input and how far it has been read. written counts the bytes the decoder has handed
// out for the current entry.
struct MemoryIo {
    const uint8_t* data;
    size_t size;
    size_t position;
    int64_t written;
};

// Copies at most count bytes and advances position; at the end of the input it returns 0. For
// example, with 10 bytes left and count 64 it returns 10, and the next call returns 0.
int ReadPacked(void* context, uint8_t* buf, int count) {
    auto* io = static_cast<MemoryIo*>(context);
    size_t left = io->size - io->position;
    size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    memcpy(buf, io->data + io->position, n);
    io->position += n;
    return static_cast<int>(n);
}

// The output is only counted, not kept: the checks judge the decoder's output by its length alone.
void WritePlain(void* context, const uint8_t*, int count) {
    static_cast<MemoryIo*>(context)->written += count;
}

}  // namespace

// The name carries the process id, so fuzzing processes running side by side never share files. It
// is built once, with its "dest" folder created at the same time. An empty TMPDIR counts as unset.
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

// remove_all cannot delete inside a folder that lacks write permission, so owner permissions are
// added to every entry first.
void ResetScratch() {
    std::error_code ignored;
    // Extracted folders may have lost their write permission (Unix modes are restored).
    for (auto it = fs::recursive_directory_iterator(ScratchFolder(), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(ScratchFolder(), ignored);
    // "dest" is recreated at once because ExtractIntoScratch changes into it and aborts when it is
    // missing.
    fs::create_directories(ScratchFolder() + "/dest", ignored);
}

// An existing file of that name is overwritten. With a zero size, fwrite is skipped and the file
// is left empty.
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

// The password and replace answers are queued before the run, so the scripted interface can answer
// the run's questions. RunExtraction gets no destination argument here, so the run is made from
// inside "dest".
void ExtractIntoScratch(const std::string& archive, bool (*isInput)(const std::string& name)) {
    ResetProcessState();
    TheUi().passwordAnswers.push_back(std::string("fuzz"));
    TheUi().replaceAnswers.push_back(ReplaceChoice::YesToAll);
    // The previous working folder is restored afterwards, so that later relative paths still
    // resolve. A failing chdir aborts, because the harness cannot go on.
    std::string previous = fs::current_path().string();
    if (chdir((ScratchFolder() + "/dest").c_str()) != 0) abort();
    RunExtraction(archive.c_str(), nullptr, ReplacePolicy::Ask);
    if (chdir(previous.c_str()) != 0) abort();

    // Only the top level of the scratch folder is checked. Any name there other than "dest" or an
    // input means the run wrote beside the destination.
    for (auto& item : fs::directory_iterator(ScratchFolder())) {
        std::string name = item.path().filename().string();
        if (name != "dest" && !isInput(name)) {
            fprintf(stderr, "extraction wrote outside the destination: %s\n", name.c_str());
            abort();
        }
    }
}

// A single decoder serves both entries. The second Decode call passes true (entry > 0), so it goes
// on from the first entry's state.
void DecodeEntries(const uint8_t* packed, size_t size, int version, bool twoEntries,
                   int64_t unpackedSize) {
    MemoryIo io{packed, size, 0, 0};
    PackedIo packedIo{&io, ReadPacked, WritePlain};
    LzDecoder decoder;
    decoder.Create(packedIo);
    decoder.SetWindow(nullptr);
    for (int entry = 0; entry < (twoEntries ? 2 : 1); entry++) {
        // The counter is reset for each entry, so each entry is held to unpackedSize on its own.
        io.written = 0;
        decoder.SetUnpackedSize(unpackedSize);
        decoder.Decode(version, entry > 0);
        if (io.written > unpackedSize) abort();
    }
}

}  // namespace fuzz
