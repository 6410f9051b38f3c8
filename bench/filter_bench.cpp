// bench/filter_bench.cpp - decoding speed of the standard filters, native and (for delta) through
// the filter machine, on the corpus.
//
// Each filter runs over its corpus class in the largest blocks it accepts, as the decoder hands
// them over: the block is copied into place and filtered, best of three passes. The machine runs
// a delta program written for it, to show what the native routines save. MB is 10^6 bytes.
//
// Usage: filter_bench [CORPUS_DIR]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

double Seconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Every regular file below dir, concatenated in name order.
void ReadTree(const std::string& dir, std::vector<uint8_t>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ReadTree(path, out);
            continue;
        }
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) continue;
        uint8_t chunk[1 << 16];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
            out.insert(out.end(), chunk, chunk + n);
        fclose(f);
    }
}

// Runs filter(block, size) over the data in blocks of blockBytes placed at address 0 of a
// machine-sized buffer; returns MB/s, best of three.
template <typename Filter>
double Measure(const std::vector<uint8_t>& data, uint32_t blockBytes, Filter filter) {
    std::vector<uint8_t> memory(FILTER_MEMORY_SIZE + FILTER_MEMORY_SLACK);
    double best = 0;
    for (int pass = 0; pass < 3; pass++) {
        double start = Seconds();
        for (size_t at = 0; at < data.size(); at += blockBytes) {
            uint32_t size = static_cast<uint32_t>(std::min<size_t>(blockBytes, data.size() - at));
            memcpy(memory.data(), data.data() + at, size);
            filter(memory.data(), size, static_cast<uint32_t>(at));
        }
        double seconds = Seconds() - start;
        best = std::max(best, data.size() / seconds / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus = argc > 1 ? argv[1] : "../shared/corpus";
    const uint32_t codeBlock = CODE_FILTER_LIMIT - 1, dataBlock = DATA_FILTER_LIMIT - 1;
    struct Row {
        const char* name;
        const char* folder;
        double mbps;
    };
    std::vector<Row> rows;
    auto load = [&](const char* folder) {
        std::vector<uint8_t> data;
        ReadTree(corpus + "/" + folder, data);
        if (data.empty()) fprintf(stderr, "no data in %s/%s\n", corpus.c_str(), folder);
        return data;
    };
    std::vector<uint8_t> x86 = load("x86"), image = load("image"), audio = load("audio"),
                         text = load("text");
    if (x86.empty() || image.empty() || audio.empty() || text.empty()) return 2;

    // Placing the blocks alone: the memory speed the filters are measured against.
    rows.push_back(
        {"placing only", "x86", Measure(x86, codeBlock, [](uint8_t*, uint32_t, uint32_t) {})});
    rows.push_back(
        {"x86 call", "x86", Measure(x86, codeBlock, [](uint8_t* m, uint32_t n, uint32_t at) {
             X86Decode(m, n, at, false);
         })});
    rows.push_back(
        {"x86 call+jump", "x86", Measure(x86, codeBlock, [](uint8_t* m, uint32_t n, uint32_t at) {
             X86Decode(m, n, at, true);
         })});
    rows.push_back({"ia64", "x86", Measure(x86, codeBlock, [](uint8_t* m, uint32_t n, uint32_t at) {
                        Ia64Decode(m, n, at / 16);
                    })});
    rows.push_back({"delta (4 channels)", "audio",
                    Measure(audio, dataBlock,
                            [](uint8_t* m, uint32_t n, uint32_t) { DeltaDecode(m, n, 4); })});
    rows.push_back({"rgb (width 1024)", "image",
                    Measure(image, dataBlock, [](uint8_t* m, uint32_t n, uint32_t) {
                        RgbDecode(m, n, 3 * 1024, 1);
                    })});
    rows.push_back({"audio (2 channels)", "audio",
                    Measure(audio, dataBlock,
                            [](uint8_t* m, uint32_t n, uint32_t) { AudioDecode(m, n, 2); })});
    rows.push_back({"case", "text", Measure(text, dataBlock, [](uint8_t* m, uint32_t n, uint32_t) {
                        UpcaseDecode(m, n);
                    })});

    // The same delta filter as a machine program (R0 channels, R4 length, output after input).
    FilterVm vm;
    vm.Allocate();
    FilterProgram program;
    {
        // The commands as the parser would leave them (jump operands are command indices).
        auto reg = [](uint8_t r) {
            VmOperand op = {};
            op.kind = VmOperandKind::REGISTER;
            op.reg = r;
            return op;
        };
        auto imm = [](uint32_t v) {
            VmOperand op = {};
            op.kind = VmOperandKind::IMMEDIATE;
            op.value = v;
            return op;
        };
        auto mem = [](uint8_t r, uint32_t base) {
            VmOperand op = {};
            op.kind = VmOperandKind::MEMORY;
            op.reg = r;
            op.base = base;
            return op;
        };
        auto add = [&](VmOpcode opcode, bool byteMode, VmOperand a, VmOperand b) {
            VmCommand c = {};
            c.opcode = opcode;
            c.byteMode = byteMode;
            c.op1 = a;
            c.op2 = b;
            program.commands.Push(c);
        };
        const VmOperand none = {};
        add(VM_MOV, false, mem(3, GLOBAL_OUTPUT_ADDRESS), reg(4));  // 0
        add(VM_MOV, false, reg(1), imm(0));                         // 1
        add(VM_MOV, false, reg(2), imm(0));                         // 2
        add(VM_CMP, false, reg(2), reg(0));                         // 3: channel loop
        add(VM_JAE, false, imm(100), none);                         // 4
        add(VM_MOV, false, reg(5), reg(4));                         // 5
        add(VM_ADD, false, reg(5), reg(2));                         // 6
        add(VM_MOV, false, reg(6), imm(0));                         // 7
        add(VM_MOV, false, reg(7), reg(4));                         // 8: byte loop
        add(VM_ADD, false, reg(7), reg(4));                         // 9
        add(VM_CMP, false, reg(5), reg(7));                         // 10
        add(VM_JAE, false, imm(17), none);                          // 11
        add(VM_SUB, true, reg(6), mem(1, 0));                       // 12
        add(VM_MOV, true, mem(5, 0), reg(6));                       // 13
        add(VM_INC, false, reg(1), none);                           // 14
        add(VM_ADD, false, reg(5), reg(0));                         // 15
        add(VM_JMP, false, imm(8), none);                           // 16
        add(VM_INC, false, reg(2), none);                           // 17
        add(VM_JMP, false, imm(3), none);                           // 18
        add(VM_RET, false, none, none);                             // 19
    }
    double best = 0;
    for (int pass = 0; pass < 3; pass++) {
        double start = Seconds();
        for (size_t at = 0; at < audio.size(); at += dataBlock) {
            uint32_t size = static_cast<uint32_t>(std::min<size_t>(dataBlock, audio.size() - at));
            memcpy(vm.Memory(), audio.data() + at, size);
            uint32_t registers[FILTER_RECORD_REGISTERS] = {4, 0, 0, GLOBAL_AREA, size, 0, 0};
            vm.Execute(program, registers);
        }
        best = std::max(best, audio.size() / (Seconds() - start) / 1e6);
    }
    rows.push_back({"delta in the machine", "audio", best});

    printf("%-24s %-8s %10s\n", "filter", "corpus", "MB/s");
    for (const Row& r : rows)
        printf("%-24s %-8s %10.1f\n", r.name, r.folder, r.mbps);
    return 0;
}
