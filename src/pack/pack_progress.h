// pack/pack_progress.h - how the encoders tell their caller how far they have got in a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Called with the bytes of the current file that the encoder has consumed since its last call.
// The calls over one file add up to the file's size.
using PackProgress = std::function<void(uint64_t bytes)>;

// The encoders report at least this often: a 64 KiB step keeps a progress line moving through
// one big file at -m5 (about 1 MB/s) several times a second, and costs nothing next to the coding.
constexpr size_t PACK_PROGRESS_STEP = size_t{1} << 16;
