// pack/filter_choice.h - which stretches of an entry the encoder filters, and with what.
//
// By default the choice follows the content, wherever it sits in the entry (a tar or a solid
// stream may carry many files): the code sections of PE and ELF images of x86 code get the x86
// filter, the pixels of uncompressed 24-bit bitmaps the RGB filter, the samples of uncompressed
// PCM audio the audio filter, tables of fixed-size records the delta filter. The option can turn
// filtering off or force one filter over the whole entry. Stretches never overlap, come in order and stay below their filter's limit; the
// byte filters' stretches hold whole rows or frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "unpack/filter_format.h"

enum class FilterMode : uint8_t { NONE, AUTO, X86, RGB, AUDIO, DELTA };

// What `--filter` asks for. The parameter is the row width in pixels for RGB and the number of
// byte channels (bytes per frame or record) for audio and delta.
struct FilterOption {
    FilterMode mode = FilterMode::AUTO;
    uint32_t parameter = 0;
};

// Largest channel count of the byte filters' option; the filters are about interleaved samples
// and records, not about distant bytes.
constexpr uint32_t MAX_FILTER_CHANNELS = 32;
// Widest row, in pixels, that the RGB option takes: a stretch must hold at least one row.
constexpr uint32_t MAX_RGB_WIDTH = (DATA_FILTER_LIMIT - 1) / 3;

// Parses the text after `--filter=`: none, auto, x86, rgb:WIDTH, audio:CHANNELS, delta:N.
bool ParseFilterOption(const std::string& text, FilterOption& option);

struct FilterStretch {
    size_t start;  // offset in the entry
    uint32_t length;
    StandardFilterType type;
    uint32_t parameter;  // bytes per row (RGB), byte channels (audio, delta); 0 for x86
};

class LzEncoder;

// The stretches to filter in one entry, in order. By content, each candidate filter of a region
// is tried on samples packed at LZ_LEVEL_FASTEST by `trialEncoder` (an encoder at that level that
// the caller keeps from entry to entry: setting one up clears 26 MiB, more than the trials of a
// small file cost), or by a fresh one when it is null. Each trial is a stream of its own.
void PlanFilters(const uint8_t* data, size_t size, const FilterOption& option,
                 std::vector<FilterStretch>& stretches, LzEncoder* trialEncoder = nullptr);
