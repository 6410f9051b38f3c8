// Tests of the standard filters: the plain routines on small buffers, the machine entry with its
// length limits, and the delta and x86 filters against the same filters as machine programs.
#include "unpack/standard_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypt/byte_order.h"
#include "lz_test_streams.h"
#include "pack/filter_programs.h"
#include "support/filter_asm.h"
#include "unpack/filter_vm.h"

namespace {

std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bit fields set and read one bit at a time, numbered from bit 0 of byte 0.
void PutBits(std::vector<uint8_t>& b, uint32_t bit, uint32_t width, uint32_t value) {
    for (uint32_t i = 0; i < width; i++) {
        uint32_t at = bit + i;
        b[at / 8] =
            static_cast<uint8_t>((b[at / 8] & ~(1 << (at % 8))) | (((value >> i) & 1) << (at % 8)));
    }
}
uint32_t GetBits(const std::vector<uint8_t>& b, uint32_t bit, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; i++)
        value |= ((b[(bit + i) / 8] >> ((bit + i) % 8)) & 1u) << i;
    return value;
}

}  // namespace

TEST(StandardFilters, X86) {
    const std::vector<uint8_t> nops(9, 0x90);
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        uint32_t fileOffset;
        bool jumpsToo;
        std::vector<uint8_t> out;
    } cases[] = {
        {"call at 0, target 16", Cat({{0xE8}, Le32(16), {0x90}}), 0, false,
         Cat({{0xE8}, Le32(15), {0x90}})},
        {"negative target before the file", Cat({{0xE8}, Le32(-4), {0x90}}), 0, false,
         Cat({{0xE8}, Le32(-4), {0x90}})},
        {"negative target inside the file", Cat({nops, {0xE8}, Le32(-4), {0x90}}), 0, false,
         Cat({nops, {0xE8}, Le32(0x00FFFFFC), {0x90}})},
        {"file offset", Cat({{0xE8}, Le32(0x1005), {0x90}}), 0x1000, false,
         Cat({{0xE8}, Le32(4), {0x90}})},
        {"target past the address space", Cat({{0xE8}, Le32(0x1000000), {0x90}}), 0, false,
         Cat({{0xE8}, Le32(0x1000000), {0x90}})},
        {"jump without jumps", Cat({{0xE9}, Le32(16), {0x90}}), 0, false,
         Cat({{0xE9}, Le32(16), {0x90}})},
        {"jump with jumps", Cat({{0xE9}, Le32(16), {0x90}}), 0, true,
         Cat({{0xE9}, Le32(15), {0x90}})},
        // The four bytes after an opcode are an address, never an opcode.
        {"address bytes skipped", Cat({{0xE8, 0xE8, 0, 0, 0, 0x90, 0x90}}), 0, false,
         Cat({{0xE8, 0xE7, 0, 0, 0, 0x90, 0x90}})},
        {"opcode in the last four bytes", {0x90, 0xE8, 16, 0, 0}, 0, false, {0x90, 0xE8, 16, 0, 0}},
        {"four bytes", {0xE8, 16, 0, 0}, 0, false, {0xE8, 16, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = c.in;
        X86Decode(data.data(), static_cast<uint32_t>(data.size()), c.fileOffset, c.jumpsToo);
        EXPECT_EQ(data, c.out) << c.what;
    }
}

TEST(StandardFilters, Ia64) {
    // Three bundles; the first two are handled (a bundle needs 21 bytes from its start).
    struct Case {
        uint32_t templ;
        uint32_t changedSlots;  // bit i: slot i had its target moved
    } cases[] = {{0x10, 4}, {0x12, 6}, {0x16, 7}, {0x18, 4}, {0x14, 0}, {0x0F, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        std::vector<uint8_t> data(48, 0);
        for (uint32_t bundle = 0; bundle < 3; bundle++) {
            uint32_t at = bundle * 128;
            PutBits(data, at, 5, c.templ);
            for (uint32_t slot = 0; slot < 3; slot++) {
                PutBits(data, at + 5 + 41 * slot + 37, 4, 5);  // a branch opcode
                PutBits(data, at + 5 + 41 * slot + 13, 20, 0x12345 + slot);
            }
        }
        std::vector<uint8_t> before = data;
        Ia64Decode(data.data(), static_cast<uint32_t>(data.size()), 3);
        for (uint32_t bundle = 0; bundle < 3; bundle++) {
            for (uint32_t slot = 0; slot < 3; slot++) {
                uint32_t at = bundle * 128 + 5 + 41 * slot + 13;
                bool moved = bundle < 2 && (c.changedSlots >> slot & 1);
                EXPECT_EQ(GetBits(data, at, 20), 0x12345 + slot - (moved ? 3 + bundle : 0))
                    << bundle << " " << slot;
            }
        }
        // Nothing but the target fields changed.
        for (uint32_t bundle = 0; bundle < 2; bundle++) {
            for (uint32_t slot = 0; slot < 3; slot++)
                PutBits(data, bundle * 128 + 5 + 41 * slot + 13, 20, 0x12345 + slot);
        }
        EXPECT_EQ(data, before);
    }
    // A target below the bundle index wraps within its 20 bits; a non-branch opcode is kept.
    std::vector<uint8_t> data(32, 0);
    PutBits(data, 0, 5, 0x10);
    PutBits(data, 5 + 82 + 37, 4, 5);
    PutBits(data, 5 + 82 + 13, 20, 1);
    Ia64Decode(data.data(), 32, 2);
    EXPECT_EQ(GetBits(data, 5 + 82 + 13, 20), 0xFFFFFu);
    PutBits(data, 5 + 82 + 37, 4, 4);
    Ia64Decode(data.data(), 32, 2);
    EXPECT_EQ(GetBits(data, 5 + 82 + 13, 20), 0xFFFFFu);
}

TEST(StandardFilters, Delta) {
    // Three channels of D = 6: bytes D+0 and D+3 come from source bytes 0 and 1, and so on.
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    DeltaDecode(data.data(), 6, 3);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xFF, 0xFD, 0xFB, 0xFD, 0xF9, 0xF5}));
    // Channel counts of zero or past the size, and a count that would wrap the index.
    for (uint32_t channels : {0u, 7u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> d = {1, 2, 3, 4, 5, 6, 9, 9, 9, 9, 9, 9};
        DeltaDecode(d.data(), 6, channels);
        if (channels == 0) {
            EXPECT_EQ(d[6], 9);
        } else {
            EXPECT_EQ(d,
                      (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA}));
        }
    }
}

namespace {
// The encoder's side of the RGB filter, for round trips: green taken from red and blue, then each
// byte sent as the difference to its prediction.
std::vector<uint8_t> RgbEncode(const std::vector<uint8_t>& pixels, uint32_t stride,
                               uint32_t colourPos) {
    std::vector<uint8_t> d = pixels;
    uint32_t size = static_cast<uint32_t>(d.size());
    for (uint32_t i = colourPos; i + 2 < size; i += 3) {
        d[i] = static_cast<uint8_t>(d[i] - d[i + 1]);
        d[i + 2] = static_cast<uint8_t>(d[i + 2] - d[i + 1]);
    }
    std::vector<uint8_t> src;
    uint32_t back = stride - 3;
    for (uint32_t c = 0; c < 3; c++) {
        int prev = 0;
        for (uint32_t i = c; i < size; i += 3) {
            int predicted = prev;
            if (i >= back + 3) {
                int a = d[i - back], b = d[i - back - 3];
                int q = prev + a - b;
                int pa = abs(q - prev), pb = abs(q - a), pc = abs(q - b);
                predicted = pa <= pb && pa <= pc ? prev : pb <= pc ? a : b;
            }
            src.push_back(static_cast<uint8_t>(predicted - d[i]));
            prev = d[i];
        }
    }
    return src;
}
}  // namespace

TEST(StandardFilters, RgbRoundTrip) {
    // Four rows of five pixels with gradients, so that every predictor choice occurs.
    const uint32_t width = 5, rows = 4, stride = width * 3;
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < rows; y++) {
        for (uint32_t x = 0; x < width; x++) {
            pixels.push_back(static_cast<uint8_t>(x * 40 + y * 3));
            pixels.push_back(static_cast<uint8_t>(200 - y * 50 + x));
            pixels.push_back(static_cast<uint8_t>((x * y * 37) ^ 0x5A));
        }
    }
    for (uint32_t colourPos : {0u, 1u, 2u}) {
        SCOPED_TRACE(colourPos);
        std::vector<uint8_t> data = RgbEncode(pixels, stride, colourPos);
        uint32_t size = static_cast<uint32_t>(data.size());
        data.resize(2 * size);
        RgbDecode(data.data(), size, stride, colourPos);
        EXPECT_EQ(std::vector<uint8_t>(data.begin() + size, data.end()), pixels);
    }
}

TEST(StandardFilters, RgbHostileParametersStayInTheBuffer) {
    // The buffer is exactly input and output: the sanitizers catch any access outside.
    for (uint32_t size : {0u, 1u, 2u, 3u, 4u, 31u}) {
        for (uint32_t stride : {0u, 1u, 2u, 3u, 4u, 33u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            for (uint32_t colourPos : {0u, 2u, 30u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
                std::vector<uint8_t> data = PseudoRandomBytes(2 * size, size + stride);
                RgbDecode(data.data(), size, stride, colourPos);
            }
        }
    }
}

TEST(StandardFilters, AudioAdaptsItsWeights) {
    // One channel of constant source bytes: the output falls by 16 per byte while the weights are
    // 0. After byte 32 the first weight rises (the error sum of candidate 2 is the smallest), so
    // the prediction takes the last delta into account from byte 33 on.
    std::vector<uint8_t> data(80, 0x10);
    std::fill(data.begin() + 40, data.end(), 0);
    AudioDecode(data.data(), 40, 1);
    for (uint32_t k = 0; k <= 32; k++)
        EXPECT_EQ(data[40 + k], static_cast<uint8_t>(-16 * static_cast<int>(k + 1))) << k;
    EXPECT_EQ(data[40 + 33], 222);
    EXPECT_EQ(data[40 + 34], 203);
}

TEST(StandardFilters, AudioChannelsAreIndependent) {
    // Two interleaved channels decode as each channel alone: the source holds channel 0's bytes,
    // then channel 1's.
    std::vector<uint8_t> a = PseudoRandomBytes(50, 1), b = PseudoRandomBytes(50, 2);
    std::vector<uint8_t> both = Cat({a, b, std::vector<uint8_t>(100)});
    AudioDecode(both.data(), 100, 2);
    a.resize(100), b.resize(100);
    AudioDecode(a.data(), 50, 1);
    AudioDecode(b.data(), 50, 1);
    for (uint32_t i = 0; i < 50; i++) {
        EXPECT_EQ(both[100 + 2 * i], a[50 + i]) << i;
        EXPECT_EQ(both[100 + 2 * i + 1], b[50 + i]) << i;
    }
    // More channels than bytes, and a count that would wrap the index.
    for (uint32_t channels : {0u, 101u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> d = PseudoRandomBytes(200, 3);
        AudioDecode(d.data(), 100, channels);
    }
}

TEST(StandardFilters, Upcase) {
    std::vector<uint8_t> data = {'a', 2, 'b', 2, 2, 'c', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(UpcaseDecode(data.data(), 6), 4u);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 6, data.begin() + 10),
              (std::vector<uint8_t>{'a', 'B', 2, 'c'}));
    // An escape as the last byte takes the first output byte.
    std::vector<uint8_t> tail = {'x', 2, 0, 0};
    EXPECT_EQ(UpcaseDecode(tail.data(), 2), 2u);
    EXPECT_EQ(tail[2], 'x');
    EXPECT_EQ(tail[3], static_cast<uint8_t>('x' - 32));
}

TEST(StandardFilters, MachineEntryAndLimits) {
    FilterVm vm;
    vm.Allocate();
    uint8_t* mem = vm.Memory();
    uint8_t* globals = mem + GLOBAL_AREA;
    struct Case {
        StandardFilterType type;
        uint32_t size;
        bool runs;
        uint32_t outAddress;  // GLOBAL_OUTPUT_ADDRESS afterwards (it starts at 0)
    } cases[] = {
        {FILTER_X86_CALL, CODE_FILTER_LIMIT - 1, true, 0},
        {FILTER_X86_CALL, CODE_FILTER_LIMIT, false, 0},
        {FILTER_X86_CALL_JUMP, CODE_FILTER_LIMIT, false, 0},
        {FILTER_DELTA, DATA_FILTER_LIMIT - 1, true, DATA_FILTER_LIMIT - 1},
        {FILTER_DELTA, DATA_FILTER_LIMIT, false, DATA_FILTER_LIMIT},
        {FILTER_RGB, DATA_FILTER_LIMIT, false, DATA_FILTER_LIMIT},
        {FILTER_AUDIO, DATA_FILTER_LIMIT, false, DATA_FILTER_LIMIT},
        {FILTER_UPCASE, DATA_FILTER_LIMIT - 1, true, DATA_FILTER_LIMIT - 1},
        {FILTER_UPCASE, DATA_FILTER_LIMIT, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.size);
        // Calls (E8 with target 0x20) and case escapes all over the stretch.
        for (uint32_t i = 0; i + 5 <= GLOBAL_AREA; i += 5) {
            mem[i] = c.type == FILTER_UPCASE ? 2 : 0xE8;
            StoreLe32(mem + i + 1, c.type == FILTER_UPCASE ? 0x61616161 : 0x20);
        }
        StoreLe32(globals + GLOBAL_OUTPUT_ADDRESS, 0);
        StoreLe32(globals + GLOBAL_BLOCK_LENGTH, c.size);
        std::vector<uint8_t> before(mem, mem + GLOBAL_AREA);
        uint32_t registers[8] = {3, 0, GLOBAL_AREA, 0, c.size, 0, 0, FILTER_MEMORY_SIZE};
        RunStandardFilter(c.type, mem, registers);
        EXPECT_EQ(LoadLe32(globals + GLOBAL_OUTPUT_ADDRESS), c.outAddress);
        bool same = std::equal(before.begin(), before.end(), mem);
        EXPECT_EQ(same, !c.runs);
        if (c.type == FILTER_UPCASE && c.runs) {
            // Each 5-byte group "2 a a a a" becomes "A a a a".
            EXPECT_EQ(LoadLe32(globals + GLOBAL_BLOCK_LENGTH), (c.size / 5) * 4 + c.size % 5 - 1);
        }
    }
}

TEST(StandardFilters, DeltaMatchesItsMachineProgram) {
    // The delta filter written for the machine (R0 channels, R4 length, output after the input).
    FilterProgram program;
    std::vector<uint8_t> code = AssembleFilter(
        "mov [r3+0x20], r4; cmp r4, 0x1E000; jae @99; mov r1, 0; mov r2, 0;"
        /* 5 */
        "cmp r2, r0; jae @99; mov r5, r4; add r5, r2; mov r6, 0;"
        /* 10 */
        "mov r7, r4; add r7, r4; cmp r5, r7; jae @19; sub.b r6, [r1];"
        /* 15 */
        "mov.b [r5], r6; inc r1; add r5, r0; jmp @10;"
        /* 19 */ "inc r2; jmp @5");
    PrepareProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
    for (uint32_t channels : {1u, 3u, 4u}) {
        for (uint32_t size : {0u, 1u, 7u, 1000u}) {
            SCOPED_TRACE(testing::Message() << channels << " " << size);
            std::vector<uint8_t> input = PseudoRandomBytes(size, size * 7 + channels);
            FilterVm vm;
            vm.Allocate();
            std::copy(input.begin(), input.end(), vm.Memory());
            uint32_t registers[7] = {channels, 0, 0, GLOBAL_AREA, size, 0, 0};
            ASSERT_TRUE(vm.Execute(program, registers));
            std::vector<uint8_t> native = input;
            native.resize(2 * size);
            DeltaDecode(native.data(), size, channels);
            EXPECT_EQ(std::vector<uint8_t>(vm.Memory() + size, vm.Memory() + 2 * size),
                      std::vector<uint8_t>(native.begin() + size, native.end()));
            EXPECT_EQ(LoadLe32(vm.Memory() + GLOBAL_AREA + GLOBAL_OUTPUT_ADDRESS), size);
        }
    }
}

TEST(StandardFilters, X86MatchesTheEncodersMachinePrograms) {
    // The codes the encoder sends for the x86 filters are also machine programs doing the same
    // transform: interpreted, they must leave what the native routine leaves.
    for (const FilterProgramCode& sent : FILTER_PROGRAMS) {
        if (sent.type != FILTER_X86_CALL && sent.type != FILTER_X86_CALL_JUMP) continue;
        FilterProgram program;
        PrepareProgram(sent.code, sent.length, &program);
        for (uint32_t fileOffset : {0u, 5u, 0x12345u}) {
            SCOPED_TRACE(testing::Message() << sent.type << " " << fileOffset);
            std::vector<uint8_t> input = PseudoRandomBytes(4000, fileOffset + sent.type);
            for (size_t i = 0; i + 5 < input.size(); i += 7) {
                input[i] = i % 2 ? 0xE8 : 0xE9;
                // Targets inside and around the address space, negative ones too.
                StoreLe32(input.data() + i + 1, static_cast<uint32_t>(i * 4099) - 0x8000);
            }
            FilterVm vm;
            vm.Allocate();
            std::copy(input.begin(), input.end(), vm.Memory());
            uint32_t size = static_cast<uint32_t>(input.size());
            uint32_t registers[7] = {0, 0, 0, GLOBAL_AREA, size, 0, fileOffset};
            ASSERT_TRUE(vm.Execute(program, registers));
            std::vector<uint8_t> native = input;
            X86Decode(native.data(), size, fileOffset, sent.type == FILTER_X86_CALL_JUMP);
            EXPECT_NE(native, input);
            EXPECT_EQ(std::vector<uint8_t>(vm.Memory(), vm.Memory() + size), native);
        }
    }
}
