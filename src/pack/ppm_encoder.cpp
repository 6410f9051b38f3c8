// pack/ppm_encoder.cpp - PPM block headers, escape handling and the text test.
#include "pack/ppm_encoder.h"

#include <algorithm>

#include "platform/fault_report.h"

namespace {

// Literal escape bytes are sent as the escape byte and this code (any code without a meaning of
// its own would do).
constexpr int PPM_ESCAPE_LITERAL = 1;

// PpmSuitsData: the share of text bytes (in 1/1000) from which data counts as text, and the
// share of NUL bytes above which it does not. Checked on the corpus (2026-12): every text file
// (the text class, and the payload's documents, HTML and configuration) passes; no PE file,
// message catalogue, code page table, image, sound or compressed file does.
constexpr uint32_t TEXT_PER_MILLE = 950;
constexpr uint32_t NUL_PER_MILLE = 1;

}  // namespace

int PpmOrderCode(int order) {
    for (int code = 0; code <= PPM_ORDER_CODE_MASK; code++) {
        if (PpmOrderFromCode(code) == order && order >= PPM_MIN_ORDER) return code;
    }
    return -1;
}

bool PpmSuitsData(const uint8_t* data, size_t size) {
    if (size == 0) return false;
    size_t text = 0;
    size_t nul = 0;
    for (size_t i = 0; i < size; i++) {
        uint8_t b = data[i];
        text += (b >= 0x20 && b != 0x7F) || b == '\t' || b == '\n' || b == '\r';
        nul += b == 0;
    }
    return text * 1000 >= size * TEXT_PER_MILLE && nul * 1000 <= size * NUL_PER_MILLE;
}

void PpmEncoder::ResetStream() {
    modelRunning = false;
    escapeByte = PPM_DEFAULT_ESCAPE;
}

void PpmEncoder::BeginBlock(const PpmParams& params, bool restart, const uint8_t* sample,
                            size_t sampleSize, std::vector<uint8_t>& out) {
    int orderCode = PpmOrderCode(params.order);
    KVO_ASSERT(orderCode >= 0 && params.memoryMiB >= 1 && params.memoryMiB <= PPM_MAX_MEMORY_MIB);
    restart = restart || !modelRunning || params.order != current.order ||
              params.memoryMiB != current.memoryMiB;

    uint32_t counts[256] = {};
    for (size_t i = 0; i < sampleSize; i++)
        counts[sample[i]]++;
    int rarest = 0;
    for (int b = 1; b < 256; b++) {
        if (counts[b] < counts[rarest]) rarest = b;
    }
    // Each literal escape byte costs a second symbol; changing it costs one header byte.
    bool newEscape = counts[rarest] < counts[escapeByte];

    int flags = static_cast<int>(TABLE_HEADER_PPM >> 8);
    if (restart) flags |= PPM_FLAG_RESET | orderCode;
    if (newEscape) flags |= PPM_FLAG_NEW_ESCAPE;
    out.push_back(static_cast<uint8_t>(flags));
    if (restart) out.push_back(static_cast<uint8_t>(params.memoryMiB - 1));
    if (newEscape) {
        escapeByte = rarest;
        out.push_back(static_cast<uint8_t>(rarest));
    }
    if (restart) {
        if (!model.Start(params.memoryMiB << 20, params.order)) ReportOutOfMemory();
        current = params;
        modelRunning = true;
    }
    sink.out = &out;
    coder.Start(&sink);
}

void PpmEncoder::PutBytes(const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t piece = std::min(size, PACK_PROGRESS_STEP);
        for (size_t i = 0; i < piece; i++) {
            model.EncodeSymbol(coder, data[i]);
            if (data[i] == escapeByte) model.EncodeSymbol(coder, PPM_ESCAPE_LITERAL);
        }
        if (progress) progress(piece);
        data += piece;
        size -= piece;
    }
}

void PpmEncoder::PutEscapeSequence(const uint8_t* codeAndFields, size_t size) {
    model.EncodeSymbol(coder, escapeByte);
    for (size_t i = 0; i < size; i++)
        model.EncodeSymbol(coder, codeAndFields[i]);
}

void PpmEncoder::EndBlock(int endCode) {
    uint8_t code = static_cast<uint8_t>(endCode);
    PutEscapeSequence(&code, 1);
    coder.Finish();
    sink.out = nullptr;
}
