// pack/entry_packer.cpp - chooses LZ or PPM for a file and packs it into its entry's data.
#include "pack/entry_packer.h"

#include <algorithm>
#include <utility>

#include "archive/format.h"
#include "pack/lz_encoder.h"

namespace {

// Peak memory of the LZ encoder without its PPM model (see pack/lz_encoder.h).
constexpr uint32_t LZ_FAST_MEMORY_MIB = 32;
constexpr uint32_t LZ_BEST_MEMORY_MIB = 80;
// The model of filtered stretches at the best level (see FilteredPpmParams in lz_encoder.cpp).
constexpr uint32_t FILTERED_PPM_MEMORY_MIB = 64;

}  // namespace

// Level 0 never packs; a file of exactly PACK_IN_MEMORY_LIMIT bytes (1 GiB) is still packed in
// memory.
bool PacksInMemory(const PackSettings& settings, uint64_t size) {
    return settings.level > 0 && size <= PACK_IN_MEMORY_LIMIT;
}

// The LZ part is 80 MiB from PPM_AUTO_LEVEL on and 32 below it. The PPM model's memoryMiB is added
// when PPM is forced, or on AUTO from that level. At LZ_LEVEL_BEST and above, at least the 64 MiB
// filtered model is counted.
uint32_t PackerMemoryMiB(const PackSettings& settings) {
    if (settings.level <= 0) return 0;
    const bool best = settings.level >= PPM_AUTO_LEVEL;
    uint32_t ppm = 0;
    if (settings.ppm == PpmChoice::FORCE || (settings.ppm == PpmChoice::AUTO && best))
        ppm = settings.ppmParams.memoryMiB;
    if (settings.level >= LZ_LEVEL_BEST) ppm = std::max(ppm, FILTERED_PPM_MEMORY_MIB);
    return (best ? LZ_BEST_MEMORY_MIB : LZ_FAST_MEMORY_MIB) + ppm;
}

EntryPacker::EntryPacker() = default;
EntryPacker::~EntryPacker() = default;

// The hook is kept for an encoder made later by Pack, and passed on now if one exists.
void EntryPacker::SetProgress(PackProgress hook) {
    progress = std::move(hook);
    if (encoder) encoder->SetProgress(progress);
}

void EntryPacker::SetThreadLender(ThreadLender* threads) {
    lender = threads;
    if (encoder) encoder->SetThreadLender(threads);
}

void EntryPacker::Pack(std::vector<uint8_t>&& data, uint32_t fileCrc, const PackSettings& settings,
                       PackedData& out) {
    // The encoder is created once and only re-initialised when the level changes. That starts a
    // fresh stream, so the next entry cannot continue one packed at another level.
    if (!encoder || encoderLevel != settings.level) {
        if (!encoder) {
            encoder = std::make_unique<LzEncoder>();
            encoder->SetProgress(progress);
            encoder->SetThreadLender(lender);
        }
        encoder->Init(settings.level);
        encoderLevel = settings.level;
        streamStarted = false;
    }
    // An entry continues the stream only in a solid archive and only after an earlier entry since
    // the last Init.
    const bool continues = settings.solid && streamStarted;
    const bool usePpm = settings.ppm == PpmChoice::FORCE ||
                        (settings.ppm == PpmChoice::AUTO && settings.level >= PPM_AUTO_LEVEL &&
                         PpmSuitsData(data.data(), data.size()));
    encoder->SetFilters(settings.filter);
    encoder->SetStreamGoesOn(settings.solid);
    out.bytes.clear();
    if (usePpm) {
        PpmEncoder& ppmEncoder = encoder->Ppm();
        if (!continues) ppmEncoder.ResetStream();
        // When a solid stream switches from an LZ entry to a PPM one, HandOver writes into this
        // entry's bytes before the PPM block begins.
        if (continues && !lastEntryPpm) encoder->HandOver(out.bytes);
        ppmEncoder.BeginBlock(settings.ppmParams, !continues, data.data(), data.size(), out.bytes);
        ppmEncoder.PutBytes(data.data(), data.size());
        ppmEncoder.EndBlock(PPM_ESCAPE_ENTRY_END);
    } else {
        encoder->EncodeEntry(data.data(), data.size(), continues, out.bytes);
    }
    lastEntryPpm = usePpm;
    streamStarted = true;
    out.fileCrc = fileCrc;
    // Storing is only allowed outside a solid stream, since the encoder state has already moved
    // on. An output equal in size to the input is stored too.
    if (!settings.solid && out.bytes.size() >= data.size()) {
        out.method = METHOD_STORE;
        out.unpVersion = UNP_VERSION_STORED;
        out.extraFlags = 0;
        out.bytes = std::move(data);
        return;
    }
    // The method number counts up from METHOD_STORE by the level; level 3 gives METHOD_STORE + 3.
    out.method = static_cast<uint8_t>(METHOD_STORE + settings.level);
    out.unpVersion = UNP_VERSION_29;
    out.extraFlags = continues ? FILE_SOLID : 0;
}
