// bench/bench_support.h - what the benchmarks share: timing, files, peer commands, and a decoder
// sink that checks the output against the input while it runs the CRC-32 over it.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "unpack/lz_decoder.h"

inline double Seconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The process's CPU time where the C library keeps it (on Linux; on Windows clock() is wall time).
// The benchmark machines are shared: CPU time moves little with the load of other work, where
// wall time moved by a factor of two between runs.
inline double CpuSeconds() {
    return double(clock()) / CLOCKS_PER_SEC;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

inline size_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

// Runs a shell command and returns its wall time in seconds, or -1 when it failed.
inline double TimeCommand(const std::string& command) {
    const double start = Seconds();
    const int rc = system(command.c_str());
    const double elapsed = Seconds() - start;
    return rc == 0 ? elapsed : -1;
}

inline bool HaveTool(const char* name) {
    return system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The decoder's output sink: the CRC-32 of everything written, and a compare with the input.
struct CheckedOutput {
    const std::vector<uint8_t>* expected = nullptr;
    const std::vector<uint8_t>* packed = nullptr;
    size_t readPos = 0;
    size_t written = 0;
    uint32_t crc = CRC32_INIT;
    bool same = true;

    static int Read(void* context, uint8_t* buf, int count) {
        auto* self = static_cast<CheckedOutput*>(context);
        const size_t n = std::min(size_t(count), self->packed->size() - self->readPos);
        memcpy(buf, self->packed->data() + self->readPos, n);
        self->readPos += n;
        return int(n);
    }
    static void Write(void* context, const uint8_t* data, int count) {
        auto* self = static_cast<CheckedOutput*>(context);
        self->crc = Crc32Update(self->crc, data, size_t(count));
        if (self->written + size_t(count) > self->expected->size() ||
            memcmp(self->expected->data() + self->written, data, size_t(count)) != 0) {
            self->same = false;
        }
        self->written += size_t(count);
    }
};

inline double BestOfThree(const std::string& command) {
    double best = 1e30;
    for (int trial = 0; trial < 3; trial++) {
        const double t = TimeCommand(command);
        if (t < 0) return -1;
        best = std::min(best, t);
    }
    return best;
}

inline double MBps(size_t bytes, double seconds) {
    return seconds > 0 ? bytes / seconds / 1e6 : 0;
}

// Decodes packed (one non-solid entry of version 29) three times and returns the best CPU time in
// seconds (CpuSeconds); *ok tells whether every run gave exactly data.
inline double BestDecodeSeconds(const std::vector<uint8_t>& data,
                                const std::vector<uint8_t>& packed, bool* ok) {
    const uint32_t expectedCrc = Crc32Update(CRC32_INIT, data.data(), data.size());
    double best = 1e30;
    *ok = true;
    LzDecoder decoder;
    CheckedOutput sink;
    decoder.Create(PackedIo{&sink, CheckedOutput::Read, CheckedOutput::Write});
    decoder.SetWindow(nullptr);
    for (int trial = 0; trial < 3; trial++) {
        sink = CheckedOutput{};
        sink.expected = &data;
        sink.packed = &packed;
        decoder.SetUnpackedSize(int64_t(data.size()));
        const double t0 = CpuSeconds();
        decoder.Decode(UNP_VERSION_29, false);
        best = std::min(best, CpuSeconds() - t0);
        *ok &= sink.same && sink.written == data.size() && sink.crc == expectedCrc;
    }
    return best;
}
