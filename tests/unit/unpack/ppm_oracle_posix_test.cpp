// The PPM model checked against an independent implementation of the same model: Debian's
// python3-ppmd encodes corpus samples with its own range coder (one with carries, a leading zero
// byte and a 5-byte flush); a decoder for that coder, written here, drives our model and must
// reproduce every byte. Our own range coder plays no part, so a fault in the model cannot hide
// behind the same fault in our encoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "unpack/ppm_model.h"

namespace {

// The range decoder of the other implementation, for checking the model only.
class CarryRangeDecoder {
public:
    CarryRangeDecoder(const std::vector<uint8_t>& bytes) : in(bytes) {
        // The encoder's first byte is its empty carry cache, always 0.
        pos = 1;
        for (int i = 0; i < 4; i++)
            code = code << 8 | Next();
    }
    uint32_t GetThreshold(uint32_t total) {
        range /= total;
        return code / range;
    }
    void Decode(uint32_t start, uint32_t size) {
        code -= start * range;
        range *= size;
        Normalize();
    }
    bool DecodeBit(uint32_t size0) {
        uint32_t bound = (range >> PPM_BIT_TOTAL_BITS) * size0;
        bool first = code < bound;
        if (first) {
            range = bound;
        } else {
            code -= bound;
            range -= bound;
        }
        Normalize();
        return first;
    }
    size_t Overread() const { return pos > in.size() ? pos - in.size() : 0; }

private:
    uint8_t Next() { return pos < in.size() ? in[pos++] : (pos++, 0); }
    void Normalize() {
        while (range < (1u << 24)) {
            code = code << 8 | Next();
            range <<= 8;
        }
    }
    const std::vector<uint8_t>& in;
    size_t pos = 0;
    uint32_t code = 0;
    uint32_t range = 0xFFFFFFFFu;
};

std::string CorpusDir() {
    if (const char* dir = getenv("KVO_CORPUS_DIR")) return dir;
    const char* source = getenv("KVO_SOURCE_DIR");
    std::string root = source ? source : ".";
    // The corpus sits beside the repository's checkout, or beside the folder of work trees.
    for (const char* up : {"/../shared/corpus", "/../../shared/corpus"}) {
        std::string dir = root + up;
        if (access((dir + "/README.md").c_str(), R_OK) == 0) return dir;
    }
    return root + "/../shared/corpus";
}

std::vector<uint8_t> ReadSlice(const std::string& path, long offset, size_t size) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    bytes.resize(size);
    fseek(f, offset, SEEK_SET);
    bytes.resize(fread(bytes.data(), 1, size, f));
    fclose(f);
    return bytes;
}

// Encodes with python3-ppmd (the system's Python: Debian installs the module there).
std::vector<uint8_t> OracleEncode(const std::vector<uint8_t>& plain, int order, uint32_t memory) {
    char dir[] = "/tmp/kvo_ppm_oracle_XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string inPath = std::string(dir) + "/in";
    std::string outPath = std::string(dir) + "/out";
    if (FILE* f = fopen(inPath.c_str(), "wb")) {
        fwrite(plain.data(), 1, plain.size(), f);
        fclose(f);
    }
    std::string command =
        "/usr/bin/python3 -c \"import ppmd, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "out = open(sys.argv[2], 'wb')\n"
        "e = ppmd.Ppmd7Encoder(out, " +
        std::to_string(order) + ", " + std::to_string(memory) +
        ")\n"
        "e.encode(data)\ne.flush()\nout.close()\" " +
        inPath + " " + outPath;
    int status = system(command.c_str());
    std::vector<uint8_t> packed;
    if (status == 0) packed = ReadSlice(outPath, 0, 1u << 30);
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    rmdir(dir);
    return packed;
}

struct OracleCase {
    const char* file;
    long offset;
    size_t size;
    int order;
    uint32_t memoryMiB;
    bool fillsMemory;  // the model runs out of memory and restarts along the way
};

class PpmOracleTest : public testing::TestWithParam<OracleCase> {};

TEST_P(PpmOracleTest, OurModelReproducesTheOtherEncodersBytes) {
    const OracleCase& c = GetParam();
    std::vector<uint8_t> plain = ReadSlice(CorpusDir() + "/" + c.file, c.offset, c.size);
    ASSERT_EQ(plain.size(), c.size) << "corpus file missing: " << CorpusDir() << "/" << c.file;
    std::vector<uint8_t> packed = OracleEncode(plain, c.order, c.memoryMiB << 20);
    ASSERT_FALSE(packed.empty()) << "python3-ppmd (Debian package) did not run";

    PpmModel model;
    ASSERT_TRUE(model.Start(c.memoryMiB << 20, c.order));
    CarryRangeDecoder coder(packed);
    size_t mismatchAt = plain.size();
    for (size_t i = 0; i < plain.size(); i++) {
        int symbol = model.DecodeSymbol(coder);
        if (symbol != plain[i]) {
            mismatchAt = i;
            break;
        }
    }
    EXPECT_EQ(mismatchAt, plain.size()) << "first wrong byte";
    EXPECT_LE(coder.Overread(), 0u);
    EXPECT_EQ(model.RestartsForTest() > 0, c.fillsMemory);
}

INSTANTIATE_TEST_SUITE_P(
    CorpusSamples, PpmOracleTest,
    testing::Values(
        // Orders from the smallest to the largest a block header can ask for.
        OracleCase{"text/docs_man_licenses.txt", 0, 300000, 2, 1, false},
        OracleCase{"text/docs_man_licenses.txt", 2000000, 300000, 6, 16, false},
        OracleCase{"text/src_c_cpp_headers.txt", 1000000, 300000, 8, 8, false},
        // Binary data: many symbols per context, rescaling and masked escapes.
        OracleCase{"x86/whole/notepad.exe", 0, 200000, 4, 4, false},
        // Order 64 fills even 16 MiB, 1 MiB fills up many times: the model restarts and must do
        // so at the same symbol as the other implementation.
        OracleCase{"text/src_c_cpp_headers.txt", 0, 200000, 64, 16, true},
        OracleCase{"text/docs_man_licenses.txt", 4000000, 1500000, 16, 1, true},
        OracleCase{"x86/whole/msvcrt.dll", 0, 600000, 64, 1, true}));

}  // namespace
