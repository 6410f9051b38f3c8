// bench/lz_bench.cpp - LZ compression ratio and speed, and LZ decoding speed, beside gzip, xz,
// zstd and libdeflate on the same bytes.
//
// Each class folder of the corpus (text, x86, image, audio, payload) is turned into one tar made
// the way the peer measurements make theirs (sorted names, zero times and owners, GNU format),
// and that tar is the input of every tool. Our encoder and decoder run in-process through their
// APIs (the decoder's output goes through the CRC-32 as the extraction does); the peers run as
// commands on the tar file, timed from start to exit, single-threaded (-T1). Compression is timed
// once; decoding is the best of three. MB is 10^6 bytes.
//
// Our encoder chooses its filters by content, as kvo does by default. Beside xz -9 stands xz -9
// with the filter that suits the class (xz-9f): --x86 for code, --delta=dist=3 for the 24-bit
// image, --delta=dist=2 for the 16-bit mono audio, none for text.
//
// Usage: lz_bench [--quick | --decode [--kvo KVO] [--win32 LZ_DECODE_BENCH_EXE] [--keep]]
//                 [CORPUS_DIR] [CLASS...]
//   --quick: levels 1 and 3 only, and no xz -9 / zstd -19 (a smoke run of a minute or two).
//   --decode: decoding only, timed in CPU time (user and system; the machines are shared, and
//     wall time moved by a factor of two with the load of other work). The -m3 and -m5 streams of
//     each class are decoded in-process beside gzip -t and libdeflate-gunzip -t of its gzip -9
//     file; then as whole processes, kvo t of the
//     class packed by kvo a (KVO, default: the kvo of this build) beside the same two. With
//     --win32, the Windows build of lz_decode_bench decodes the same streams under Wine
//     (scripts/wine-run), in the same run; Windows' clock() is wall time, so those figures are.
//     --keep leaves the tars and streams in the temporary folder (printed), as inputs of
//     lz_decode_bench under a profiler.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "crypt/crc32.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

namespace {

struct OurRun {
    size_t packedSize = 0;
    double encodeSeconds = 0;
    double decodeSeconds = 0;
    bool roundTripOk = false;
};

OurRun RunOurs(const std::vector<uint8_t>& data, int level, bool decode) {
    OurRun run;
    std::vector<uint8_t> packed;
    LzEncoder encoder;
    encoder.Init(level);
    encoder.SetFilters({FilterMode::AUTO, 0});  // as kvo packs by default
    const double start = Seconds();
    encoder.EncodeEntry(data.data(), data.size(), false, packed);
    run.encodeSeconds = Seconds() - start;
    run.packedSize = packed.size();
    if (!decode) return run;
    run.decodeSeconds = BestDecodeSeconds(data, packed, &run.roundTripOk);
    return run;
}

double ChildCpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time (user and system) that a shell command and its children took, best of three; -1
// when it failed.
double BestCpuOfThree(const std::string& command) {
    double best = 1e30;
    for (int trial = 0; trial < 3; trial++) {
        const double start = ChildCpuSeconds();
        if (system(command.c_str()) != 0) return -1;
        best = std::min(best, ChildCpuSeconds() - start);
    }
    return best;
}

// The tar of one class, made the way the peer measurements make theirs.
bool MakeClassTar(const std::string& corpus, const std::string& cls, const std::string& tar) {
    const std::string make =
        "tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner "
        "--format=gnu -C '" +
        corpus + "' -cf '" + tar + "' '" + cls + "'";
    return system(make.c_str()) == 0;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Runs the Windows lz_decode_bench under Wine over (plain, packed) pairs; MB/s per packed file.
std::map<std::string, double> RunUnderWine(const std::string& exe,
                                           const std::vector<std::string>& pairs) {
    std::map<std::string, double> speeds;
    std::string here = __FILE__;
    std::string command = here.substr(0, here.rfind('/')) + "/../scripts/wine-run '" + exe + "'";
    for (const std::string& file : pairs)
        command += " '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return speeds;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        char name[900];
        size_t bytes;
        double mbps;
        if (sscanf(line, "%899s %zu %lf", name, &bytes, &mbps) == 3) speeds[name] = mbps;
    }
    pclose(pipe);
    return speeds;
}

struct DecodeRow {
    std::string name;
    std::map<std::string, double> speed;  // MB/s of output
};

double At(const std::map<std::string, double>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
}
double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

int RunDecodeOnly(const std::string& corpus, const std::vector<std::string>& classes,
                  const std::string& work, const std::string& kvo, const std::string& winExe,
                  bool keep) {
    std::vector<DecodeRow> rows;
    for (const std::string& cls : classes) {
        DecodeRow row;
        row.name = cls;
        const std::string tar = work + "/" + cls + ".tar";
        if (!MakeClassTar(corpus, cls, tar)) {
            fprintf(stderr, "lz_bench: cannot make %s\n", tar.c_str());
            return 2;
        }
        const std::vector<uint8_t> data = ReadFile(tar);
        fprintf(stderr, "%s: %zu bytes\n", cls.c_str(), data.size());
        std::vector<std::string> pairs;
        for (int level : {3, 5}) {
            const std::string name = "m" + std::to_string(level);
            std::vector<uint8_t> packed;
            LzEncoder encoder;
            encoder.Init(level);
            encoder.SetFilters({FilterMode::AUTO, 0});
            encoder.EncodeEntry(data.data(), data.size(), false, packed);
            bool ok;
            row.speed[name] = MBps(data.size(), BestDecodeSeconds(data, packed, &ok));
            if (!ok) {
                fprintf(stderr, "lz_bench: %s at -m%d does not round-trip\n", cls.c_str(), level);
                return 1;
            }
            const std::string packedFile = tar + "." + name;
            if (!WriteFile(packedFile, packed)) return 2;
            pairs.push_back(tar);
            pairs.push_back(packedFile);

            const std::string archive = tar + "." + name + ".kvo";
            const std::string pack = "cd '" + work + "' && '" + kvo + "' a -q -" + name + " '" +
                                     archive + "' '" + cls + ".tar'";
            if (system(pack.c_str()) != 0) {
                fprintf(stderr, "lz_bench: %s cannot pack %s\n", kvo.c_str(), tar.c_str());
                return 2;
            }
            row.speed["kvo-t-" + name] =
                MBps(data.size(), BestCpuOfThree("'" + kvo + "' t -q '" + archive + "'"));
        }
        if (system(("gzip -9 -c '" + tar + "' > '" + tar + ".gz'").c_str()) != 0) return 2;
        row.speed["gzip-t"] = MBps(data.size(), BestCpuOfThree("gzip -t '" + tar + ".gz'"));
        row.speed["libdeflate-t"] =
            MBps(data.size(), BestCpuOfThree("libdeflate-gunzip -t '" + tar + ".gz'"));
        if (!winExe.empty()) {
            const std::map<std::string, double> wine = RunUnderWine(winExe, pairs);
            for (const char* name : {"m3", "m5"}) {
                row.speed[std::string("win-") + name] = At(wine, tar + "." + name);
            }
        }
        rows.push_back(row);
        if (!keep) system(("rm -f '" + tar + "' '" + tar + "'.*").c_str());
    }
    if (keep) {
        fprintf(stderr, "lz_bench: the tars and streams are in %s\n", work.c_str());
    } else {
        rmdir(work.c_str());
    }

    printf("\nDecoding in-process (MB/s of output per CPU second; ours with CRC-32 and compare)\n");
    printf("%-8s %9s %9s %9s %12s %9s %9s\n", "class", "m3", "m5", "gzip-t", "libdeflate-t",
           "m3/libdf", "m5/libdf");
    for (const DecodeRow& r : rows) {
        const double lib = At(r.speed, "libdeflate-t");
        printf("%-8s %9.1f %9.1f %9.1f %12.1f %9.2f %9.2f\n", r.name.c_str(), At(r.speed, "m3"),
               At(r.speed, "m5"), At(r.speed, "gzip-t"), lib, Ratio(At(r.speed, "m3"), lib),
               Ratio(At(r.speed, "m5"), lib));
    }
    printf(
        "\nWhole processes: kvo t beside gzip -t and libdeflate-gunzip -t (MB/s per CPU second)\n");
    printf("%-8s %9s %9s %9s %12s %9s %9s %9s\n", "class", "kvo-t-m3", "kvo-t-m5", "gzip-t",
           "libdeflate-t", "m3/gzip", "m3/libdf", "m5/libdf");
    for (const DecodeRow& r : rows) {
        const double m3 = At(r.speed, "kvo-t-m3");
        const double lib = At(r.speed, "libdeflate-t");
        printf("%-8s %9.1f %9.1f %9.1f %12.1f %9.2f %9.2f %9.2f\n", r.name.c_str(), m3,
               At(r.speed, "kvo-t-m5"), At(r.speed, "gzip-t"), lib,
               Ratio(m3, At(r.speed, "gzip-t")), Ratio(m3, lib),
               Ratio(At(r.speed, "kvo-t-m5"), lib));
    }
    if (!winExe.empty()) {
        printf("\n32-bit Windows build under Wine, in-process (MB/s of output, wall time)\n");
        printf("%-8s %9s %9s %12s %12s %9s %9s\n", "class", "win-m3", "win-m5", "win-m3/host",
               "win-m5/host", "m3/libdf", "m5/libdf");
        for (const DecodeRow& r : rows) {
            const double lib = At(r.speed, "libdeflate-t");
            printf("%-8s %9.1f %9.1f %12.2f %12.2f %9.2f %9.2f\n", r.name.c_str(),
                   At(r.speed, "win-m3"), At(r.speed, "win-m5"),
                   Ratio(At(r.speed, "win-m3"), At(r.speed, "m3")),
                   Ratio(At(r.speed, "win-m5"), At(r.speed, "m5")),
                   Ratio(At(r.speed, "win-m3"), lib), Ratio(At(r.speed, "win-m5"), lib));
        }
    }
    return 0;
}

struct ClassResult {
    std::string name;
    size_t bytes = 0;
    std::map<std::string, size_t> size;      // packed size per tool
    std::map<std::string, double> compress;  // MB/s
    std::map<std::string, double> decode;    // MB/s
};

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool decodeOnly = false;
    bool keep = false;
    std::string kvo;
    std::string winExe;
    std::string corpus;
    std::vector<std::string> classes;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (strcmp(argv[i], "--decode") == 0) {
            decodeOnly = true;
        } else if (strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (strcmp(argv[i], "--kvo") == 0 && i + 1 < argc) {
            kvo = argv[++i];
        } else if (strcmp(argv[i], "--win32") == 0 && i + 1 < argc) {
            winExe = argv[++i];
        } else if (corpus.empty()) {
            corpus = argv[i];
        } else {
            classes.push_back(argv[i]);
        }
    }
    if (corpus.empty()) {
        // bench/ sits in the repository, the corpus beside the repository.
        std::string here = __FILE__;
        corpus = here.substr(0, here.rfind('/')) + "/../../shared/corpus";
    }
    if (classes.empty()) classes = {"text", "x86", "image", "audio", "payload"};
    for (const char* tool : {"tar", "gzip", "xz", "zstd", "libdeflate-gunzip"}) {
        if (!HaveTool(tool)) {
            fprintf(stderr, "lz_bench: %s is not installed\n", tool);
            return 2;
        }
    }
    char tmpTemplate[] = "/tmp/lz_bench.XXXXXX";
    const char* tmp = mkdtemp(tmpTemplate);
    if (!tmp) {
        perror("lz_bench: mkdtemp");
        return 2;
    }
    const std::string work = tmp;
    if (decodeOnly) {
        if (kvo.empty()) {
            // This program is build/PRESET/bench/lz_bench; kvo is build/PRESET/src/cli/kvo.
            char self[4096] = {};
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            const std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
            kvo = exe.substr(0, exe.rfind('/')) + "/../src/cli/kvo";
        }
        return RunDecodeOnly(corpus, classes, work, kvo, winExe, keep);
    }
    const std::vector<int> levels = quick ? std::vector<int>{1, 3} : std::vector<int>{1, 3, 5};

    std::vector<ClassResult> results;
    for (const std::string& cls : classes) {
        ClassResult r;
        r.name = cls;
        const std::string tar = work + "/" + cls + ".tar";
        if (!MakeClassTar(corpus, cls, tar)) {
            fprintf(stderr, "lz_bench: cannot make %s\n", tar.c_str());
            return 2;
        }
        const std::vector<uint8_t> data = ReadFile(tar);
        r.bytes = data.size();
        fprintf(stderr, "%s: %zu bytes\n", cls.c_str(), data.size());

        for (int level : levels) {
            const OurRun run = RunOurs(data, level, level != 1);
            const std::string name = "m" + std::to_string(level);
            r.size[name] = run.packedSize;
            r.compress[name] = MBps(data.size(), run.encodeSeconds);
            if (level != 1) {
                if (!run.roundTripOk) {
                    fprintf(stderr, "lz_bench: %s at -m%d does not round-trip\n", cls.c_str(),
                            level);
                    return 1;
                }
                r.decode[name] = MBps(data.size(), run.decodeSeconds);
            }
            fprintf(stderr, "  -m%d %zu bytes, %.2f MB/s\n", level, run.packedSize,
                    r.compress[name]);
        }

        struct Peer {
            const char* name;
            const char* command;  // compresses $IN to $OUT
            const char* suffix;
        };
        std::vector<Peer> peers = {{"gzip-9", "gzip -9 -c", ".gz"},
                                   {"xz-6", "xz -T1 -6 -c", ".6.xz"}};
        if (!quick) {
            peers.push_back({"xz-9", "xz -T1 -9 -c", ".xz"});
            peers.push_back({"zstd-19", "zstd -q -T1 -19 -c", ".zst"});
            const char* xzFiltered = cls == "x86" || cls == "payload"
                                         ? "xz -T1 --x86 --lzma2=preset=9 -c"
                                     : cls == "image" ? "xz -T1 --delta=dist=3 --lzma2=preset=9 -c"
                                     : cls == "audio" ? "xz -T1 --delta=dist=2 --lzma2=preset=9 -c"
                                                      : "xz -T1 -9 -c";
            peers.push_back({"xz-9f", xzFiltered, ".f.xz"});
        }
        for (const Peer& p : peers) {
            const std::string out = tar + p.suffix;
            const double t = TimeCommand(std::string(p.command) + " '" + tar + "' > '" + out + "'");
            r.size[p.name] = FileSize(out);
            r.compress[p.name] = MBps(data.size(), t);
            fprintf(stderr, "  %s %zu bytes, %.2f MB/s\n", p.name, r.size[p.name],
                    r.compress[p.name]);
        }
        r.decode["gzip-t"] = MBps(data.size(), BestOfThree("gzip -t '" + tar + ".gz'"));
        r.decode["libdeflate-t"] =
            MBps(data.size(), BestOfThree("libdeflate-gunzip -t '" + tar + ".gz'"));
        const std::string xzFile = tar + (quick ? ".6.xz" : ".xz");
        r.decode["xz-t"] = MBps(data.size(), BestOfThree("xz -T1 -t '" + xzFile + "'"));
        if (!quick)
            r.decode["zstd-t"] = MBps(data.size(), BestOfThree("zstd -q -t '" + tar + ".zst'"));
        results.push_back(r);
        system(("rm -f '" + tar + "' '" + tar + "'.*").c_str());
    }
    rmdir(work.c_str());

    const std::string top = "m" + std::to_string(levels.back());
    std::vector<std::string> sizeCols = {"m3", top, "gzip-9", "xz-6"};
    if (!quick) sizeCols = {"m3", "m5", "gzip-9", "xz-9", "xz-9f", "zstd-19"};
    printf("\nCompressed size (bytes; ratio = packed / input)\n%-8s %11s", "class", "input");
    for (const auto& c : sizeCols)
        printf(" %17s", c.c_str());
    printf(" %9s %9s", (top + "/gzip").c_str(), (top + "/xz").c_str());
    if (!quick) printf(" %9s", (top + "/xzf").c_str());
    printf("\n");
    ClassResult total;
    total.name = "total";
    for (const ClassResult& r : results) {
        total.bytes += r.bytes;
        for (const auto& kv : r.size)
            total.size[kv.first] += kv.second;
    }
    std::vector<ClassResult> rows = results;
    rows.push_back(total);
    const std::string xzCol = quick ? "xz-6" : "xz-9";
    for (const ClassResult& r : rows) {
        printf("%-8s %11zu", r.name.c_str(), r.bytes);
        for (const auto& c : sizeCols) {
            const size_t s = r.size.count(c) ? r.size.at(c) : 0;
            printf(" %10zu (%.3f)", s, double(s) / double(r.bytes));
        }
        printf(" %9.3f %9.3f", double(r.size.at(top)) / double(r.size.at("gzip-9")),
               double(r.size.at(top)) / double(r.size.at(xzCol)));
        if (!quick) printf(" %9.3f", double(r.size.at(top)) / double(r.size.at("xz-9f")));
        printf("\n");
    }

    std::vector<std::string> speedCols;
    for (int level : levels)
        speedCols.push_back("m" + std::to_string(level));
    for (const char* c : {"gzip-9", "xz-6", "xz-9", "zstd-19"}) {
        if (!quick || strcmp(c, "xz-9") != 0) {
            if (!(quick && strcmp(c, "zstd-19") == 0)) speedCols.push_back(c);
        }
    }
    printf("\nCompression speed (MB/s of input)\n%-8s", "class");
    for (const auto& c : speedCols)
        printf(" %9s", c.c_str());
    printf(" %9s\n", "m3/xz-6");
    for (const ClassResult& r : results) {
        printf("%-8s", r.name.c_str());
        for (const auto& c : speedCols)
            printf(" %9.2f", r.compress.count(c) ? r.compress.at(c) : 0.0);
        printf(" %9.2f\n", r.compress.at("m3") / r.compress.at("xz-6"));
    }

    std::vector<std::string> decodeCols = {"m3", top, "gzip-t", "libdeflate-t", "xz-t"};
    if (!quick) decodeCols.push_back("zstd-t");
    printf("\nDecoding speed (MB/s of output; ours with CRC-32)\n%-8s", "class");
    for (const auto& c : decodeCols)
        printf(" %12s", c.c_str());
    printf(" %10s %10s\n", (top + "/gzip").c_str(), (top + "/libdefl").c_str());
    for (const ClassResult& r : results) {
        printf("%-8s", r.name.c_str());
        for (const auto& c : decodeCols)
            printf(" %12.1f", r.decode.count(c) ? r.decode.at(c) : 0.0);
        printf(" %10.2f %10.2f\n", r.decode.at(top) / r.decode.at("gzip-t"),
               r.decode.at(top) / r.decode.at("libdeflate-t"));
    }
    return 0;
}
