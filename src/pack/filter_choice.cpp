// pack/filter_choice.cpp - finds x86 code, bitmaps and PCM audio in an entry by their headers,
// and tables of records by their statistics, and cuts them into filter stretches.
#include "pack/filter_choice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "pack/filter_transforms.h"
#include "pack/lz_encoder.h"

namespace {

constexpr uint32_t X86_STRETCH_MAX = CODE_FILTER_LIMIT - 1;
constexpr uint32_t BEHIND_STRETCH_MAX = DATA_FILTER_LIMIT - 1;
// The decoder adds the output position to call operands in signed 32-bit arithmetic; stretches
// are x86-filtered only while that cannot overflow.
constexpr uint64_t X86_POSITION_LIMIT = 0x7FFFFFFFu - CODE_FILTER_LIMIT;
// Shorter regions are left alone: a record and the filter's code cost more than they gain.
constexpr uint64_t MIN_REGION_BYTES = 512;
// The x86 filter of a forced choice; by content both are tried.
constexpr StandardFilterType X86_FILTER_TYPE = FILTER_X86_CALL_JUMP;
// By content, each region's candidate filters (and no filter) are tried on a sample of it: up to
// TRIAL_PIECES pieces of about TRIAL_PIECE_BYTES, spread over the region, packed at the fastest
// level. On the corpus (2026-12) this picks delta over RGB for the photo-like bitmap and over the
// audio filter for the speech, which is what packing them whole at -m3 and -m5 says too.
constexpr int TRIAL_PIECES = 3;
constexpr uint64_t TRIAL_PIECE_BYTES = 0x18000;

// Tables of fixed-size records (code-page maps, indexes, tables of numbers) are found by their
// statistics, not by a header: taking from each byte the byte one record back makes their byte
// histogram much narrower, while on text and code it makes it wider. The entry is looked at in
// blocks; the first RECORD_SAMPLE_BYTES of each are measured, for each record size below. On the
// corpus (2026-12) the code-page tables of the payload measure 0.45-0.87 of their plain order-0
// size with the best record size, text and code 1.07 or more. The trial has the last word.
constexpr uint64_t RECORD_BLOCK_BYTES = 0x10000;
constexpr uint64_t RECORD_SAMPLE_BYTES = 0x4000;
// A table shorter than this gains less than its filter record and code cost.
constexpr uint64_t RECORD_MIN_BLOCK_BYTES = 0x4000;
constexpr double RECORD_NARROWING = 0.85;
constexpr uint32_t RECORD_SIZES[] = {1, 2, 3, 4, 6, 8, 12, 16};

// The RGB filter predicts each byte from the byte before it of its colour and from the bytes
// R0 - 3 and R0 bytes back; with R0 = row bytes + 3 these are the pixel above and the one above
// and to the left, the neighbours of the usual image predictors.
uint32_t RgbRegister(uint64_t rowBytes) {
    return uint32_t(rowBytes + 3);
}
uint32_t RgbRowBytes(uint32_t rgbRegister) {
    return rgbRegister - 3;
}

struct Region {
    uint64_t start;
    uint64_t end;
    StandardFilterType type;
    uint32_t parameter;
};

struct Candidate {
    StandardFilterType type;
    uint32_t parameter;
};

// Bounded little-endian reads: a header that runs past the entry reads as zeros.
struct Bytes {
    const uint8_t* data;
    uint64_t size;
    uint32_t U16(uint64_t at) const {
        return at + 2 <= size ? uint32_t(data[at] | data[at + 1] << 8) : 0;
    }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
    uint64_t U64(uint64_t at) const { return U32(at) | uint64_t{U32(at + 4)} << 32; }
    bool Is(uint64_t at, const char* text, size_t n) const {
        return at + n <= size && memcmp(data + at, text, n) == 0;
    }
};

void AddRegion(const Bytes& in, uint64_t start, uint64_t length, StandardFilterType type,
               uint32_t parameter, std::vector<Region>& regions) {
    if (start >= in.size) return;
    const uint64_t end = std::min(in.size, start + length);
    if (end - start < MIN_REGION_BYTES) return;
    regions.push_back({start, end, type, parameter});
}

// A PE image of x86 or x86-64 code at `at`: its executable sections.
bool FindPeCode(const Bytes& in, uint64_t at, std::vector<Region>& regions) {
    const uint64_t pe = at + in.U32(at + 0x3C);
    if (!in.Is(pe, "PE\0\0", 4)) return false;
    const uint32_t machine = in.U16(pe + 4);
    if (machine != 0x14C && machine != 0x8664) return false;
    const uint32_t sections = in.U16(pe + 6);
    const uint64_t table = pe + 24 + in.U16(pe + 20);
    constexpr uint32_t CODE = 0x20, EXECUTE = 0x20000000;
    for (uint32_t k = 0; k < sections; k++) {
        const uint64_t s = table + 40 * uint64_t{k};
        if (s + 40 > in.size) break;
        if (in.U32(s + 36) & (CODE | EXECUTE)) {
            AddRegion(in, at + in.U32(s + 20), in.U32(s + 16), X86_FILTER_TYPE, 0, regions);
        }
    }
    return true;
}

// An ELF image of x86 or x86-64 code at `at`: its sections of instructions.
bool FindElfCode(const Bytes& in, uint64_t at, std::vector<Region>& regions) {
    const bool is64 = at + 6 <= in.size && in.data[at + 4] == 2;
    if (at + 6 > in.size || in.data[at + 5] != 1) return false;  // little-endian only
    const uint32_t machine = in.U16(at + 18);
    if (machine != 3 && machine != 62) return false;
    const uint64_t table = at + (is64 ? in.U64(at + 40) : in.U32(at + 32));
    const uint32_t entrySize = in.U16(at + (is64 ? 58 : 46));
    const uint32_t count = in.U16(at + (is64 ? 60 : 48));
    constexpr uint64_t EXECINSTR = 4;
    constexpr uint32_t NOBITS = 8;
    for (uint32_t k = 0; k < count && entrySize >= 40; k++) {
        const uint64_t s = table + uint64_t{entrySize} * k;
        if (s + entrySize > in.size) break;
        const uint64_t flags = is64 ? in.U64(s + 8) : in.U32(s + 8);
        if (!(flags & EXECINSTR) || in.U32(s + 4) == NOBITS) continue;
        const uint64_t offset = is64 ? in.U64(s + 24) : in.U32(s + 16);
        const uint64_t length = is64 ? in.U64(s + 32) : in.U32(s + 20);
        if (offset < in.size) AddRegion(in, at + offset, length, X86_FILTER_TYPE, 0, regions);
    }
    return true;
}

// An uncompressed 24-bit bitmap at `at`: its pixel rows.
bool FindBitmap(const Bytes& in, uint64_t at, std::vector<Region>& regions) {
    const int32_t width = int32_t(in.U32(at + 18));
    const int32_t height = int32_t(in.U32(at + 22));
    if (in.U32(at + 6) != 0 || in.U32(at + 14) < 40 || in.U16(at + 26) != 1 ||
        in.U16(at + 28) != 24 || in.U32(at + 30) != 0 || width < 2 || height == 0) {
        return false;
    }
    const uint64_t rowBytes = (uint64_t(width) * 3 + 3) & ~uint64_t{3};
    // Each stretch holds whole rows, and every row starts with the same colour.
    if (rowBytes % 3 != 0 || rowBytes > BEHIND_STRETCH_MAX) return false;
    const uint64_t rows = height < 0 ? uint64_t(-int64_t{height}) : uint64_t(height);
    AddRegion(in, at + in.U32(at + 10), rowBytes * rows, FILTER_RGB, RgbRegister(rowBytes),
              regions);
    return true;
}

// A RIFF wave file of uncompressed PCM at `at`: its samples.
bool FindWave(const Bytes& in, uint64_t at, std::vector<Region>& regions) {
    if (!in.Is(at + 8, "WAVE", 4)) return false;
    uint32_t frameBytes = 0;
    const uint64_t end = std::min(in.size, at + 8 + uint64_t{in.U32(at + 4)});
    for (uint64_t chunk = at + 12; chunk + 8 <= end;) {
        const uint64_t length = in.U32(chunk + 4);
        if (in.Is(chunk, "fmt ", 4)) {
            const uint32_t format = in.U16(chunk + 8);
            if (format != 1 && format != 0xFFFE) return false;  // PCM, plain or extensible
            frameBytes = in.U16(chunk + 20);
        } else if (in.Is(chunk, "data", 4)) {
            if (frameBytes == 0 || frameBytes > MAX_FILTER_CHANNELS) return false;
            AddRegion(in, chunk + 8, length, FILTER_AUDIO, frameBytes, regions);
            return true;
        }
        chunk += 8 + length + (length & 1);
    }
    return false;
}

bool IsCodeFilter(StandardFilterType type) {
    return type == FILTER_X86_CALL || type == FILTER_X86_CALL_JUMP;
}

// Stretches of the byte filters hold whole rows (RGB) or frames (delta, audio).
uint32_t UnitOf(StandardFilterType type, uint32_t parameter) {
    if (IsCodeFilter(type)) return 1;
    return type == FILTER_RGB ? RgbRowBytes(parameter) : parameter;
}

void Split(const Region& region, std::vector<FilterStretch>& stretches) {
    const bool code = IsCodeFilter(region.type);
    const uint32_t unit = UnitOf(region.type, region.parameter);
    const uint32_t piece = (code ? X86_STRETCH_MAX : BEHIND_STRETCH_MAX) / unit * unit;
    for (uint64_t at = region.start; at < region.end;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece, region.end - at));
        if (code && at + length > X86_POSITION_LIMIT) break;
        stretches.push_back({size_t(at), length, region.type, region.parameter});
        at += length;
    }
}

// Packs the sample pieces of `region` filtered with `candidate` and returns the packed size.
size_t TrialSize(const Bytes& in, const Region& region, const Candidate& candidate,
                 LzEncoder& encoder, std::vector<uint8_t>& sample, std::vector<uint8_t>& packed) {
    const uint64_t length = region.end - region.start;
    const uint32_t unit =
        candidate.type == FILTER_NONE ? 1 : UnitOf(candidate.type, candidate.parameter);
    const uint64_t pieceBytes = std::max<uint64_t>(TRIAL_PIECE_BYTES / unit, 1) * unit;
    size_t total = 0;
    for (int k = 0; k < TRIAL_PIECES; k++) {
        uint64_t at = region.start + (length / TRIAL_PIECES) * k / unit * unit;
        const uint64_t end = std::min(region.end, at + pieceBytes);
        if (at >= end) continue;
        sample.assign(in.data + at, in.data + end);
        if (candidate.type != FILTER_NONE) {
            std::vector<FilterStretch> stretches;
            Split({0, sample.size(), candidate.type, candidate.parameter}, stretches);
            ApplyInverseFilters(sample.data(), stretches);
        }
        encoder.EncodeEntry(sample.data(), sample.size(), false, packed);
        total += packed.size();
        if (length <= pieceBytes) break;
    }
    return total;
}

// Keeps the filter of each region that packs its sample smallest, and drops the regions that
// pack best unfiltered.
void ChooseByTrial(const Bytes& in, std::vector<Region>& regions, LzEncoder* trialEncoder) {
    if (regions.empty()) return;
    std::unique_ptr<LzEncoder> own;
    if (trialEncoder == nullptr) {
        own = std::make_unique<LzEncoder>();
        own->Init(LZ_LEVEL_FASTEST);
        trialEncoder = own.get();
    }
    LzEncoder& encoder = *trialEncoder;
    std::vector<uint8_t> sample, packed;
    size_t kept = 0;
    for (const Region& region : regions) {
        std::vector<Candidate> candidates = {{FILTER_NONE, 0}};
        switch (region.type) {
        case FILTER_RGB:
            candidates.push_back({FILTER_RGB, region.parameter});
            candidates.push_back({FILTER_DELTA, 3});
            break;
        case FILTER_AUDIO:
            candidates.push_back({FILTER_AUDIO, region.parameter});
            candidates.push_back({FILTER_DELTA, region.parameter});
            break;
        case FILTER_DELTA:
            candidates.push_back({FILTER_DELTA, region.parameter});
            break;
        default:
            candidates.push_back({FILTER_X86_CALL, 0});
            candidates.push_back({FILTER_X86_CALL_JUMP, 0});
            break;
        }
        Candidate best = candidates[0];
        size_t bestSize = SIZE_MAX;
        for (const Candidate& c : candidates) {
            const size_t size = TrialSize(in, region, c, encoder, sample, packed);
            if (size < bestSize) best = c, bestSize = size;
        }
        if (best.type == FILTER_NONE) continue;
        regions[kept++] = {region.start, region.end, best.type, best.parameter};
    }
    regions.resize(kept);
}

void FindRegions(const Bytes& in, std::vector<Region>& regions) {
    for (uint64_t at = 0; at + 64 <= in.size; at++) {
        switch (in.data[at]) {
        case 'M':
            if (in.data[at + 1] == 'Z') FindPeCode(in, at, regions);
            break;
        case 0x7F:
            if (in.Is(at,
                      "\x7F"
                      "ELF",
                      4))
                FindElfCode(in, at, regions);
            break;
        case 'B':
            if (in.data[at + 1] == 'M') FindBitmap(in, at, regions);
            break;
        case 'R':
            if (in.Is(at, "RIFF", 4)) FindWave(in, at, regions);
            break;
        default:
            break;
        }
    }
    // Images inside images (a bitmap in a program's resources) keep the outer region.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const Region& a, const Region& b) { return a.start < b.start; });
    uint64_t covered = 0;
    size_t kept = 0;
    for (const Region& r : regions) {
        if (r.start < covered) continue;
        regions[kept++] = r;
        covered = r.end;
    }
    regions.resize(kept);
}

// Bits of an order-0 code for the bytes counted in histogram, over count bytes.
double OrderZeroBits(const uint32_t (&histogram)[256], uint64_t count) {
    double bits = 0;
    for (uint32_t n : histogram) {
        if (n != 0) bits += n * std::log2(double(count) / n);
    }
    return bits;
}

// The record size whose delta narrows the sample of [start, end) most, or 0 when none narrows
// it by RECORD_NARROWING.
uint32_t RecordSizeOf(const Bytes& in, uint64_t start, uint64_t end) {
    const uint64_t sampleEnd = std::min(end, start + RECORD_SAMPLE_BYTES);
    const uint64_t count = sampleEnd - start;
    uint32_t plain[256] = {};
    for (uint64_t at = start; at < sampleEnd; at++)
        plain[in.data[at]]++;
    const double plainBits = OrderZeroBits(plain, count);
    double bestBits = plainBits * RECORD_NARROWING;
    uint32_t best = 0;
    for (uint32_t size : RECORD_SIZES) {
        uint32_t differences[256] = {};
        for (uint64_t at = start; at < sampleEnd; at++) {
            const uint8_t before = at - start >= size ? in.data[at - size] : 0;
            differences[uint8_t(in.data[at] - before)]++;
        }
        const double bits = OrderZeroBits(differences, count);
        if (bits < bestBits) bestBits = bits, best = size;
    }
    return best;
}

// Adds delta regions for the record tables among the bytes that no other region covers; regions
// come sorted by start and stay so.
void FindRecordTables(const Bytes& in, std::vector<Region>& regions) {
    std::vector<Region> found;
    size_t next = 0;  // the first region that ends after the block
    for (uint64_t start = 0; start + RECORD_MIN_BLOCK_BYTES <= in.size;) {
        uint64_t end = std::min(in.size, start + RECORD_BLOCK_BYTES);
        while (next < regions.size() && regions[next].end <= start) next++;
        if (next < regions.size() && regions[next].start < end) {
            // The block meets a region: the free bytes before it, then on after it.
            end = std::max(start, regions[next].start);
            if (end - start < RECORD_MIN_BLOCK_BYTES) {
                start = regions[next].end;
                continue;
            }
        }
        const uint32_t size = RecordSizeOf(in, start, end);
        if (size != 0) {
            if (!found.empty() && found.back().end == start && found.back().parameter == size) {
                found.back().end = end;
            } else {
                found.push_back({start, end, FILTER_DELTA, size});
            }
        }
        start = end;
    }
    regions.insert(regions.end(), found.begin(), found.end());
    std::sort(regions.begin(), regions.end(),
              [](const Region& a, const Region& b) { return a.start < b.start; });
}

bool ParseCount(const std::string& text, uint32_t limit, uint32_t& value) {
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
    }
    return value >= 1 && value <= limit;
}

}  // namespace

bool ParseFilterOption(const std::string& text, FilterOption& option) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    const bool hasValue = colon != std::string::npos;
    if (name == "none" || name == "auto" || name == "x86") {
        if (hasValue) return false;
        option.mode = name == "none"   ? FilterMode::NONE
                      : name == "auto" ? FilterMode::AUTO
                                       : FilterMode::X86;
        option.parameter = 0;
        return true;
    }
    if (name == "rgb") {
        option.mode = FilterMode::RGB;
        return ParseCount(value, MAX_RGB_WIDTH, option.parameter) && option.parameter >= 2;
    }
    if (name == "audio" || name == "delta") {
        option.mode = name == "audio" ? FilterMode::AUDIO : FilterMode::DELTA;
        return ParseCount(value, MAX_FILTER_CHANNELS, option.parameter);
    }
    return false;
}

void PlanFilters(const uint8_t* data, size_t size, const FilterOption& option,
                 std::vector<FilterStretch>& stretches, LzEncoder* trialEncoder) {
    stretches.clear();
    const Bytes in{data, size};
    std::vector<Region> regions;
    switch (option.mode) {
    case FilterMode::NONE:
        return;
    case FilterMode::AUTO:
        FindRegions(in, regions);
        FindRecordTables(in, regions);
        ChooseByTrial(in, regions, trialEncoder);
        break;
    case FilterMode::X86:
        AddRegion(in, 0, size, X86_FILTER_TYPE, 0, regions);
        break;
    case FilterMode::RGB:
        AddRegion(in, 0, size, FILTER_RGB, RgbRegister(option.parameter * 3), regions);
        break;
    case FilterMode::AUDIO:
        AddRegion(in, 0, size, FILTER_AUDIO, option.parameter, regions);
        break;
    case FilterMode::DELTA:
        AddRegion(in, 0, size, FILTER_DELTA, option.parameter, regions);
        break;
    }
    for (const Region& region : regions)
        Split(region, stretches);
}
