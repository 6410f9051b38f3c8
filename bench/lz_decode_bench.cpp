// bench/lz_decode_bench.cpp - decoding speed of packed streams, in-process; built for the host
// and for 32-bit Windows, where lz_bench runs it under Wine beside its own host measurement.
//
// Each argument pair is a plain file and the packed stream of that file as one non-solid entry
// (unpack version 29), as lz_bench writes them. The stream is decoded three times through the
// CRC-32 and a compare with the plain file; the best time counts (CPU time on Linux, wall time on
// Windows, as clock() gives them). Prints one line per pair:
// "PACKED BYTES MB/s", or exits with 1 when a stream does not give its file back. MB is 10^6 bytes.
//
// Usage: lz_decode_bench PLAIN PACKED [PLAIN PACKED]...
#include <cstdio>
#include <vector>

#include "bench_support.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        fprintf(stderr, "usage: lz_decode_bench PLAIN PACKED [PLAIN PACKED]...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::vector<uint8_t> plain = ReadFile(argv[i]);
        const std::vector<uint8_t> packed = ReadFile(argv[i + 1]);
        if (plain.empty() || packed.empty()) {
            fprintf(stderr, "lz_decode_bench: cannot read %s or %s\n", argv[i], argv[i + 1]);
            return 2;
        }
        bool ok;
        const double seconds = BestDecodeSeconds(plain, packed, &ok);
        if (!ok) {
            fprintf(stderr, "lz_decode_bench: %s does not give %s back\n", argv[i + 1], argv[i]);
            return 1;
        }
        printf("%s %zu %.1f\n", argv[i + 1], plain.size(), MBps(plain.size(), seconds));
        fflush(stdout);
    }
    return 0;
}
