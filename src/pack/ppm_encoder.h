// pack/ppm_encoder.h - writes PPM blocks: the block header, the range-coded bytes and escapes.
//
// The encoder runs the same model as the decoder and mirrors what the decoder carries from block
// to block: the model (a block without the reset flag continues it) and the escape byte (kept
// through a solid stream, the default again after a non-solid start). A block starts at a byte
// boundary and ends with the escape byte and an end code: the entry ends, or a table block
// follows right after the coder's last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pack/pack_progress.h"
#include "unpack/lz_format.h"
#include "unpack/ppm_model.h"

struct PpmParams {
    int order = 0;           // PPM_MIN_ORDER..PPM_MAX_ORDER, and one that an order code can carry
    uint32_t memoryMiB = 0;  // 1..PPM_MAX_MEMORY_MIB
};

// Order 12 with a 64 MiB model: 64 MiB is what a 32-bit installer can always find. Measured with
// bench/ppm_bench on the corpus's text class: order 8 packs it 4.7% smaller than xz -9, order 12
// 9.7% and order 16 10.9%, at the same decoding speed within the noise; order 12 keeps the model
// further from a restart on large solid text.
constexpr PpmParams PPM_DEFAULT_PARAMS = {12, 64};

// The order code a block header carries for order, or -1 when no code gives that order.
int PpmOrderCode(int order);

// True when data looks like text, where the model packs tighter than LZ: almost every byte is
// printable, a tab or a line end (UTF-8 sequences count as printable), and NUL bytes are rare.
bool PpmSuitsData(const uint8_t* data, size_t size);

class PpmEncoder {
public:
    PpmEncoder() = default;
    PpmEncoder(const PpmEncoder&) = delete;
    PpmEncoder& operator=(const PpmEncoder&) = delete;

    // A stream that does not continue a solid one: the decoder's escape byte is the default and
    // the next block restarts the model.
    void ResetStream();

    // Appends a block header to out and starts the coder. The model restarts with params unless
    // it already runs with them and restart is false. The escape byte is the byte rarest in
    // `sample` (the data the block will hold), unless that gains nothing over the current one.
    // Ends the run through ReportOutOfMemory when the model memory cannot be had.
    void BeginBlock(const PpmParams& params, bool restart, const uint8_t* sample, size_t sampleSize,
                    std::vector<uint8_t>& out);
    // Codes bytes of the block; each PACK_PROGRESS_STEP of them is reported to the progress hook.
    void PutBytes(const uint8_t* data, size_t size);
    // Escape codes (the match and filter sequences) for tests and callers that build streams.
    void PutEscapeSequence(const uint8_t* codeAndFields, size_t size);
    // Ends the block with PPM_ESCAPE_ENTRY_END or PPM_ESCAPE_NEW_TABLE and flushes the coder.
    void EndBlock(int endCode);

    int EscapeByte() const { return escapeByte; }
    void SetProgress(PackProgress hook) { progress = std::move(hook); }

private:
    struct Sink {
        std::vector<uint8_t>* out;
        void PutByte(uint8_t b) { out->push_back(b); }
    };

    PpmModel model;
    Sink sink = {nullptr};
    PpmRangeEncoder<Sink> coder;
    PpmParams current = {};
    bool modelRunning = false;
    int escapeByte = PPM_DEFAULT_ESCAPE;
    PackProgress progress;
};
