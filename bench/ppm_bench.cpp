// bench/ppm_bench.cpp - PPM packing ratio and decoding speed on the text class of the corpus,
// beside python3-ppmd (the same model with another range coder), xz -9 and zstd -19.
//
// Inputs: each file of the text class, and the class as one tar made the way lz_bench makes it.
// Ours: one PPM block per input as `kvo a -m5` writes it for a text file (PpmEncoder; the archive
// headers add about 60 bytes per file), decoded by LzDecoder through the CRC-32 and a compare,
// best of three. python3-ppmd encodes and decodes the same bytes at the same order and memory in
// one python run, timed inside python around its calls only; decoding is measured in CPU time on
// both sides. When the settings are not order 8 with 64 MiB, a second python run at those
// settings gives the peer's size at its customary configuration. xz and zstd run single-threaded
// on the same files. MB is 10^6 bytes.
//
// Usage: ppm_bench [--order N] [--memory MiB] [--no-peers] [CORPUS_DIR]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pack/ppm_encoder.h"
#include "unpack/lz_decoder.h"

namespace {

struct Row {
    std::string name;
    size_t bytes = 0;
    size_t ours = 0;
    double oursEncode = 0;  // MB/s
    double oursDecode = 0;
    size_t python = 0;  // at the same order and memory as ours
    double pythonDecode = 0;
    size_t python8 = 0;  // at order 8, 64 MiB
    size_t xz = 0;
    size_t zstd = 0;
};

bool RunOurs(const std::vector<uint8_t>& data, const PpmParams& params, Row& row) {
    std::vector<uint8_t> packed;
    PpmEncoder encoder;
    const double start = Seconds();
    encoder.BeginBlock(params, true, data.data(), data.size(), packed);
    encoder.PutBytes(data.data(), data.size());
    encoder.EndBlock(PPM_ESCAPE_ENTRY_END);
    row.oursEncode = MBps(data.size(), Seconds() - start);
    row.ours = packed.size();

    bool ok;
    const double best = BestDecodeSeconds(data, packed, &ok);
    row.oursDecode = MBps(data.size(), best);
    return ok;
}

constexpr PpmParams PEER_CUSTOMARY_PARAMS = {8, 64};

// python3-ppmd: packed size and decoding speed (MB/s of bytes) at params.
bool RunPython(const std::string& file, const PpmParams& params, size_t bytes, size_t& packedSize,
               double& decodeMBps) {
    const std::string script =
        "import io, sys, time, ppmd\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "o = io.BytesIO()\n"
        "e = ppmd.Ppmd7Encoder(o, " +
        std::to_string(params.order) + ", " + std::to_string(params.memoryMiB << 20) +
        ")\n"
        "e.encode(d)\ne.flush()\np = o.getvalue()\n"
        "t = time.process_time()\n"
        "u = ppmd.Ppmd7Decoder(io.BytesIO(p), " +
        std::to_string(params.order) + ", " + std::to_string(params.memoryMiB << 20) +
        ").decode(len(d))\n"
        "t = time.process_time() - t\n"
        "print(len(p), t, u == d)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[256] = {};
    const bool got = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    size_t packed = 0;
    double seconds = 0;
    char same[8] = {};
    if (!got || sscanf(line, "%zu %lf %7s", &packed, &seconds, same) != 3) return false;
    packedSize = packed;
    decodeMBps = MBps(bytes, seconds);
    return strcmp(same, "True") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    PpmParams params = PPM_DEFAULT_PARAMS;
    bool peers = true;
    std::string corpus;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--order") == 0 && i + 1 < argc) {
            params.order = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--memory") == 0 && i + 1 < argc) {
            params.memoryMiB = static_cast<uint32_t>(atoi(argv[++i]));
        } else if (strcmp(argv[i], "--no-peers") == 0) {
            peers = false;
        } else {
            corpus = argv[i];
        }
    }
    if (PpmOrderCode(params.order) < 0 || params.memoryMiB < 1 ||
        params.memoryMiB > PPM_MAX_MEMORY_MIB) {
        fprintf(stderr, "ppm_bench: no such order or memory size\n");
        return 2;
    }
    if (corpus.empty()) {
        // bench/ sits in the repository, the corpus beside the repository.
        std::string here = __FILE__;
        corpus = here.substr(0, here.rfind('/')) + "/../../shared/corpus";
    }
    char tmpTemplate[] = "/tmp/ppm_bench.XXXXXX";
    const char* tmp = mkdtemp(tmpTemplate);
    if (!tmp) {
        perror("ppm_bench: mkdtemp");
        return 2;
    }
    const std::string work = tmp;
    const std::string tar = work + "/text.tar";
    const std::string make =
        "tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner "
        "--format=gnu -C '" +
        corpus + "' -cf '" + tar + "' text";
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "ppm_bench: cannot make %s\n", tar.c_str());
        return 2;
    }

    std::vector<std::pair<std::string, std::string>> inputs = {
        {"documents", corpus + "/text/docs_man_licenses.txt"},
        {"c/c++", corpus + "/text/src_c_cpp_headers.txt"},
        {"text.tar", tar}};
    std::vector<Row> rows;
    for (const auto& [name, file] : inputs) {
        Row row;
        row.name = name;
        const std::vector<uint8_t> data = ReadFile(file);
        row.bytes = data.size();
        if (!RunOurs(data, params, row)) {
            fprintf(stderr, "ppm_bench: %s does not round-trip\n", name.c_str());
            return 1;
        }
        fprintf(stderr, "%s: ours %zu bytes, %.2f MB/s packing, %.2f MB/s unpacking\n",
                name.c_str(), row.ours, row.oursEncode, row.oursDecode);
        if (peers) {
            bool pythonOk = RunPython(file, params, row.bytes, row.python, row.pythonDecode);
            row.python8 = row.python;
            if (pythonOk && (params.order != PEER_CUSTOMARY_PARAMS.order ||
                             params.memoryMiB != PEER_CUSTOMARY_PARAMS.memoryMiB)) {
                double unused;
                pythonOk = RunPython(file, PEER_CUSTOMARY_PARAMS, row.bytes, row.python8, unused);
            }
            if (!pythonOk) {
                fprintf(stderr, "ppm_bench: python3-ppmd failed on %s\n", name.c_str());
                return 1;
            }
            const std::string out = work + "/peer";
            TimeCommand("xz -T1 -9 -c '" + file + "' > '" + out + "'");
            row.xz = FileSize(out);
            TimeCommand("zstd -q -T1 -19 -c '" + file + "' > '" + out + "'");
            row.zstd = FileSize(out);
            unlink(out.c_str());
        }
        rows.push_back(row);
    }
    unlink(tar.c_str());
    rmdir(work.c_str());

    printf("\nPPM order %d, %u MiB model (sizes in bytes; ratio = packed / input)\n", params.order,
           params.memoryMiB);
    printf("%-10s %10s %18s %18s %18s %18s %18s %8s\n", "input", "bytes", "ours", "python3-ppmd",
           "python3-ppmd 8/64", "xz -9", "zstd -19", "ours/xz");
    for (const Row& r : rows) {
        auto cell = [&](size_t s) {
            char text[32];
            snprintf(text, sizeof text, "%9zu (%.4f)", s, double(s) / double(r.bytes));
            return std::string(text);
        };
        printf("%-10s %10zu %18s %18s %18s %18s %18s %8.3f\n", r.name.c_str(), r.bytes,
               cell(r.ours).c_str(), cell(r.python).c_str(), cell(r.python8).c_str(),
               cell(r.xz).c_str(), cell(r.zstd).c_str(),
               r.xz ? double(r.ours) / double(r.xz) : 0.0);
    }
    printf("\nDecoding speed (MB/s of output)\n%-10s %12s %14s %8s\n", "input", "ours",
           "python3-ppmd", "ratio");
    for (const Row& r : rows) {
        printf("%-10s %12.2f %14.2f %8.2f\n", r.name.c_str(), r.oursDecode, r.pythonDecode,
               r.pythonDecode > 0 ? r.oursDecode / r.pythonDecode : 0.0);
    }
    return 0;
}
