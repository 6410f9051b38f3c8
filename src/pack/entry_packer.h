// pack/entry_packer.h - turns the bytes of one file after another into the data of their entries.
//
// One packer is one packed stream. In a solid archive every file goes through the same packer in
// archive order. In a non-solid archive each file starts a stream of its own: any packer may take
// any file and the packed bytes come out the same, which is what lets kvo pack files on several
// threads with the archive identical whatever their number.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pack/filter_choice.h"
#include "pack/pack_progress.h"
#include "pack/ppm_encoder.h"
#include "pack/run_ahead.h"

class LzEncoder;

// Files above this size are stored even when packing was asked for: the encoder takes an entry
// whole, and the archiver does not hold more than this in memory for one file.
constexpr uint64_t PACK_IN_MEMORY_LIMIT = uint64_t{1} << 30;

// Whether files are packed with the PPM model instead of LZ: AUTO for text-like files from level
// PPM_AUTO_LEVEL on, never, or always.
enum class PpmChoice : uint8_t { AUTO, OFF, FORCE };
constexpr int PPM_AUTO_LEVEL = 4;

// How file data is written: level 0 stores, 1..5 pack with the LZ encoder at that level or with
// the PPM model as `ppm` says. A solid archive packs its files as one stream, LZ and PPM blocks
// mixed (the archive header must then carry ARC_IS_SOLID).
struct PackSettings {
    int level = 0;
    bool solid = false;
    PpmChoice ppm = PpmChoice::AUTO;
    PpmParams ppmParams = PPM_DEFAULT_PARAMS;
    FilterOption filter;  // filters of packed entries (see LzEncoder::SetFilters)
};

// True when a file of `size` bytes is packed in memory by an EntryPacker; otherwise it is stored,
// copied from its source as the archive is written.
bool PacksInMemory(const PackSettings& settings, uint64_t size);

// The most memory one packer takes with these settings (encoder and PPM model), in MiB.
uint32_t PackerMemoryMiB(const PackSettings& settings);

// The data of one file entry as the archive stores it.
struct PackedData {
    uint8_t method = 0;
    uint8_t unpVersion = 0;
    uint16_t extraFlags = 0;  // FILE_SOLID for an entry that continues the stream
    uint32_t fileCrc = 0;     // CRC-32 of the file's bytes (complemented, as stored)
    std::vector<uint8_t> bytes;
};

class EntryPacker {
public:
    EntryPacker();
    ~EntryPacker();
    EntryPacker(const EntryPacker&) = delete;
    EntryPacker& operator=(const EntryPacker&) = delete;

    // The encoders report the bytes they consume through `hook` (see pack/pack_progress.h).
    void SetProgress(PackProgress hook);
    // Where the LZ encoder's match finder borrows threads (see LzEncoder::SetThreadLender); the
    // packed bytes are the same either way.
    void SetThreadLender(ThreadLender* threads);

    // Packs the file `data` (whose CRC-32 is `fileCrc`) as `settings` say, taking `data` over.
    // A solid stream goes on from the packer's previous file; a change of level starts a new one.
    // A non-solid entry that would come out larger than the file is stored instead (in a solid
    // archive every packed entry must go through the one stream).
    void Pack(std::vector<uint8_t>&& data, uint32_t fileCrc, const PackSettings& settings,
              PackedData& out);

private:
    std::unique_ptr<LzEncoder> encoder;
    int encoderLevel = 0;
    bool streamStarted = false;
    bool lastEntryPpm = false;  // the stream's last entry was one PPM block
    ThreadLender* lender = nullptr;
    PackProgress progress;
};
