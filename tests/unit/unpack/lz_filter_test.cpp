// Tests of filters in the LZ decoder: hand-built streams with filter records, checked against the
// bytes the filters must produce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "lz_test_streams.h"
#include "support/filter_asm.h"
#include "unpack/filter_format.h"
#include "unpack/standard_filters.h"

namespace {

// Adds 1 to every byte of the stretch, in place.
const char* const ADD_ONE = "mov r0, 0; cmp r0, r4; jae @99; add.b [r0], 1; inc r0; jmp @1";
// Multiplies every byte of the stretch by 3, in place.
const char* const TIMES_THREE = "mov r0, 0; cmp r0, r4; jae @99; mul.b [r0], 3; inc r0; jmp @1";

FilterRecordFields NewFilter(const char* program, uint32_t number, uint32_t start,
                             uint32_t length) {
    FilterRecordFields f;
    f.flags = FILTER_FLAG_NUMBER | FILTER_FLAG_LENGTH;
    f.number = number;
    f.start = start;
    f.blockLength = length;
    f.code = AssembleFilter(program);
    return f;
}

// Symbol 257, the flags byte with the size code, the size field and the record's bytes.
void PutFilterRecord(BitWriter& w, const LzCodes& codes, const FilterRecordFields& fields) {
    std::vector<uint8_t> bytes = FilterRecordBytes(fields);
    size_t n = bytes.size();
    codes.PutMain(w, SYMBOL_FILTER);
    if (n >= 1 && n <= 6) {
        w.Put(static_cast<uint32_t>(fields.flags) | static_cast<uint32_t>(n - 1), 8);
    } else if (n >= 7 && n < 7 + 256) {
        w.Put(static_cast<uint32_t>(fields.flags) | 6, 8);
        w.Put(static_cast<uint32_t>(n - 7), 8);  // size - 7
    } else {
        w.Put(static_cast<uint32_t>(fields.flags) | 7, 8);
        w.Put(static_cast<uint32_t>(n), 16);  // size
    }
    for (uint8_t b : bytes)
        w.Put(b, 8);
}

void PutLiterals(BitWriter& w, const LzCodes& codes, const std::vector<uint8_t>& bytes,
                 Expected& e) {
    for (uint8_t b : bytes) {
        codes.PutMain(w, b);
        e.Literal(b);
    }
}

// `count` more copies of the last byte, as matches at distance 1.
void PutRepeats(BitWriter& w, const LzCodes& codes, uint32_t count, Expected& e) {
    while (count > 0) {
        uint32_t length = count < 258 ? count : 258;
        if (count - length > 0 && count - length < 3) length -= 3;
        PutLongMatch(w, codes, length, 1);
        e.Copy(length, 1);
        count -= length;
    }
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t count) {
    return std::vector<uint8_t>(v.begin() + static_cast<long>(from),
                                v.begin() + static_cast<long>(from + count));
}

void AddOneTo(std::vector<uint8_t>& v, size_t from, size_t count) {
    for (size_t i = from; i < from + count; i++)
        v[i]++;
}

// Code of `length` bytes with a valid check byte and the given CRC-32, so that the decoder takes
// it for a standard filter: the first five bytes are solved for (CRC-32 and the check byte are
// both affine over GF(2) in the code bits), the rest is filler.
std::vector<uint8_t> CodeWithCrc(uint32_t length, uint32_t crc) {
    auto residue = [&](const std::vector<uint8_t>& code) {
        uint32_t got = ~Crc32Update(CRC32_INIT, code.data(), code.size());
        uint8_t check = 0;
        for (uint8_t b : code)
            check ^= b;  // zero when byte 0 is the XOR of the others
        return uint64_t{got ^ crc} | uint64_t{check} << 32;
    };
    std::vector<uint8_t> code(length);
    for (uint32_t i = 0; i < length; i++)
        code[i] = static_cast<uint8_t>(i * 37 + 11);
    const uint64_t base = residue(code);
    // Gaussian elimination over the 40 unknown bits, keeping which bits make each row.
    uint64_t rowValue[40] = {}, rowBits[40] = {};
    bool used[40] = {};
    for (int bit = 0; bit < 40; bit++) {
        code[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        uint64_t value = residue(code) ^ base, bits = uint64_t{1} << bit;
        code[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        for (int p = 39; p >= 0 && value != 0; p--) {
            if (!(value >> p & 1)) continue;
            if (!used[p]) {
                used[p] = true, rowValue[p] = value, rowBits[p] = bits;
                break;
            }
            value ^= rowValue[p], bits ^= rowBits[p];
        }
    }
    uint64_t target = base, flips = 0;
    for (int p = 39; p >= 0; p--) {
        if (!(target >> p & 1)) continue;
        if (!used[p]) throw std::runtime_error("no solution");
        target ^= rowValue[p], flips ^= rowBits[p];
    }
    for (int bit = 0; bit < 40; bit++) {
        if (flips >> bit & 1) code[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    }
    if (residue(code) != 0) throw std::runtime_error("forged code does not match");
    return code;
}

}  // namespace

TEST(LzFilters, NumberZeroThenReuseOfFilterAndLength) {
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, {'a', 'b'}, e);
    PutFilterRecord(w, codes, NewFilter(ADD_ONE, 0, 1, 3));  // stretch 3..5
    PutLiterals(w, codes, {'c', 'd', 'e', 'f', 'g'}, e);
    FilterRecordFields reuse;  // no number: the last filter; no length: its last one
    reuse.start = 1;           // stretch 8..10
    PutFilterRecord(w, codes, reuse);
    PutLiterals(w, codes, {'h', 'i', 'j', 'k'}, e);
    PutEntryEnd(w, codes);
    AddOneTo(e.bytes, 3, 3);
    AddOneTo(e.bytes, 8, 3);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzFilters, ChainOnOneStretch) {
    // Two filters over the same stretch: the second takes the first one's output.
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, {1, 2}, e);
    PutFilterRecord(w, codes, NewFilter(ADD_ONE, 0, 0, 4));
    PutFilterRecord(w, codes, NewFilter(TIMES_THREE, 2, 0, 4));
    PutLiterals(w, codes, {10, 20, 30, 40, 50}, e);
    PutEntryEnd(w, codes);
    for (size_t i = 2; i < 6; i++)
        e.bytes[i] = static_cast<uint8_t>((e.bytes[i] + 1) * 3);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzFilters, StretchWrapsTheWindowEnd) {
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, {'a'}, e);
    PutRepeats(w, codes, WINDOW_SIZE - 101, e);
    PutFilterRecord(w, codes, NewFilter(ADD_ONE, 0, 0, 200));
    PutLiterals(w, codes, PseudoRandomBytes(300, 5), e);
    PutEntryEnd(w, codes);
    AddOneTo(e.bytes, WINDOW_SIZE - 100, 200);
    TestDecoder d;
    std::vector<uint8_t> out = d.Decode(w.Bytes(), WINDOW_SIZE + 200);
    ASSERT_EQ(out.size(), e.bytes.size());
    EXPECT_EQ(Slice(out, WINDOW_SIZE - 110, 310), Slice(e.bytes, WINDOW_SIZE - 110, 310));
}

TEST(LzFilters, StretchInTheNextWindowCycle) {
    // At position 10 nothing is handed out yet; a start offset of a window plus 40 names position
    // 50 of the next cycle. The write-out near the window end must pass over it, not run it on the
    // bytes of this cycle.
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, std::vector<uint8_t>(10, 'a'), e);
    PutFilterRecord(w, codes, NewFilter(ADD_ONE, 0, WINDOW_SIZE + 40, 20));
    PutRepeats(w, codes, WINDOW_SIZE - 10, e);
    PutLiterals(w, codes, PseudoRandomBytes(100, 9), e);
    PutEntryEnd(w, codes);
    AddOneTo(e.bytes, WINDOW_SIZE + 50, 20);
    TestDecoder d;
    std::vector<uint8_t> out = d.Decode(w.Bytes(), WINDOW_SIZE + 100);
    ASSERT_EQ(out.size(), e.bytes.size());
    EXPECT_EQ(Slice(out, 0, 100), Slice(e.bytes, 0, 100));
    EXPECT_EQ(Slice(out, WINDOW_SIZE, 100), Slice(e.bytes, WINDOW_SIZE, 100));
}

TEST(LzFilters, FilteredStretchIsWrittenWholePastTheEntrySize) {
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, {1, 2, 3, 4, 5}, e);
    PutFilterRecord(w, codes, NewFilter(ADD_ONE, 0, 0, 10));
    PutLiterals(w, codes, PseudoRandomBytes(12, 3), e);
    PutEntryEnd(w, codes);
    AddOneTo(e.bytes, 5, 10);
    TestDecoder d;
    // The plain bytes stop at the size; the filter's output goes out whole.
    EXPECT_EQ(d.Decode(w.Bytes(), 8), Slice(e.bytes, 0, 15));
}

TEST(LzFilters, FiltersAndRunsCarryAcrossSolidEntries) {
    LzCodes codes;
    TestDecoder d;
    // Entry 1 defines the filter; its stretch 5..8 is not complete when the entry ends.
    Expected e1;
    BitWriter w1;
    codes.PutTableBlock(w1);
    PutLiterals(w1, codes, {1, 2, 3}, e1);
    PutFilterRecord(w1, codes, NewFilter(ADD_ONE, 0, 2, 4));
    PutLiterals(w1, codes, {4, 5, 6, 7}, e1);
    PutEntryEnd(w1, codes);
    EXPECT_EQ(d.Decode(w1.Bytes(), 100), Slice(e1.bytes, 0, 5));
    // Entry 2 completes the stretch and reuses the filter.
    Expected e2;
    BitWriter w2;
    PutLiterals(w2, codes, {8, 9, 10}, e2);
    FilterRecordFields reuse;
    reuse.flags = FILTER_FLAG_LENGTH;
    reuse.blockLength = 1;
    PutFilterRecord(w2, codes, reuse);
    PutLiterals(w2, codes, {11, 12}, e2);
    PutEntryEnd(w2, codes);
    std::vector<uint8_t> expected = {7, 8, 9, 10, 10, 12, 12};
    EXPECT_EQ(d.Decode(w2.Bytes(), 100, true), expected);
    // A non-solid entry forgets the filter: filter number 1 is unknown again.
    Expected e3;
    BitWriter w3;
    codes.PutTableBlock(w3);
    PutLiterals(w3, codes, {20, 21}, e3);
    FilterRecordFields stale;
    stale.flags = FILTER_FLAG_NUMBER | FILTER_FLAG_LENGTH;
    stale.number = 1;
    stale.blockLength = 1;
    PutFilterRecord(w3, codes, stale);
    PutLiterals(w3, codes, {22, 23}, e3);
    PutEntryEnd(w3, codes);
    EXPECT_EQ(d.Decode(w3.Bytes(), 100), (std::vector<uint8_t>{20, 21}));
}

TEST(LzFilters, ParametersReachTheProgram) {
    // The program copies what it was given into its stretch: R0, the first user data byte, R6
    // (bytes written before), the execution count from the globals and from R5, the static data
    // (after the user data), the written size from the globals, R4.
    const char* program =
        ".data 0x77; mov.b [0], r0; mov.b [1], [r3+0x40]; mov.b [2], r6; mov.b [3], [r3+0x2C];"
        "mov.b [4], r5; mov.b [5], [r3+0x41]; mov.b [6], [r3+0x24]; mov.b [7], r4";
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, PseudoRandomBytes(0x30, 1), e);
    FilterRecordFields first = NewFilter(program, 0, 0, 8);
    first.flags |= FILTER_FLAG_REGISTERS | FILTER_FLAG_USER_DATA;
    first.registerMask = 1;
    first.registers[0] = 0x5A;
    first.userData = {0x66};
    PutFilterRecord(w, codes, first);
    PutLiterals(w, codes, std::vector<uint8_t>(8, 0), e);
    FilterRecordFields again;  // the same filter; no user data, so the static data move up
    PutFilterRecord(w, codes, again);
    PutLiterals(w, codes, std::vector<uint8_t>(8, 0), e);
    PutEntryEnd(w, codes);
    std::vector<uint8_t> expected = Slice(e.bytes, 0, 0x30);
    for (uint8_t b : {0x5A, 0x66, 0x30, 0, 0, 0x77, 0x30, 8})
        expected.push_back(b);
    // Byte 5 reads the global area beyond this run's data: the static byte the last run left.
    for (uint8_t b : {0, 0x77, 0x38, 1, 1, 0x77, 0x38, 8})
        expected.push_back(b);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), expected);
}

TEST(LzFilters, ProgramOutcomes) {
    struct Case {
        const char* what;
        std::string program;
        bool spoilCheckByte;
        std::vector<uint8_t> firstRun;   // output for the stretch {10, 20, 30}
        std::vector<uint8_t> secondRun;  // the same filter again over {40, 50, 60}
    } cases[] = {
        {"in place", ADD_ONE, false, {11, 21, 31}, {41, 51, 61}},
        {"bad check byte passes the stretch", ADD_ONE, true, {10, 20, 30}, {40, 50, 60}},
        {"output elsewhere in memory",
         "mov [0x100], 0x4241; mov [r3+0x20], 0x100; mov [r3+0x1C], 2",
         false,
         {0x41, 0x42},
         {0x41, 0x42}},
        {"output reaching past memory is empty",
         "mov [r3+0x20], 0x3FFF0; mov [r3+0x1C], 0x10",
         false,
         {},
         {}},
        {"output just inside memory", "mov [r3+0x20], 0x3FFFE; mov [r3+0x1C], 1", false, {0}, {0}},
        // The budget ends the first run after its first command; later runs return at once.
        {"endless loop", "add.b [0], 1; jmp @1", false, {11, 20, 30}, {40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LzCodes codes;
        Expected e;
        BitWriter w;
        codes.PutTableBlock(w);
        PutLiterals(w, codes, {1}, e);
        FilterRecordFields f = NewFilter(c.program.c_str(), 0, 0, 3);
        if (c.spoilCheckByte) f.code[0] ^= 1;
        PutFilterRecord(w, codes, f);
        PutLiterals(w, codes, {10, 20, 30}, e);
        FilterRecordFields again;
        PutFilterRecord(w, codes, again);
        PutLiterals(w, codes, {40, 50, 60, 2}, e);
        PutEntryEnd(w, codes);
        std::vector<uint8_t> expected = {1};
        expected.insert(expected.end(), c.firstRun.begin(), c.firstRun.end());
        expected.insert(expected.end(), c.secondRun.begin(), c.secondRun.end());
        expected.push_back(2);
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 100), expected);
    }
}

TEST(LzFilters, HostileRecords) {
    // Each record comes after the literals 1, 2, 3 and before 4..9; a rejected one ends the entry
    // with the bytes before it, an accepted one filters (or holds back) what follows.
    auto withCode = [](FilterRecordFields f) {
        f.code = AssembleFilter(ADD_ONE);
        return f;
    };
    FilterRecordFields beyondNext;
    beyondNext.flags = FILTER_FLAG_NUMBER;
    beyondNext.number = 2;  // filter 1 while none is known
    FilterRecordFields emptyCode;
    emptyCode.flags = FILTER_FLAG_NUMBER;
    emptyCode.code = {};  // the code length field is read as 0 below
    FilterRecordFields neverEnds = withCode(FilterRecordFields{});
    neverEnds.flags = FILTER_FLAG_LENGTH;
    neverEnds.blockLength = 0xFFFFFFFF;
    FilterRecordFields bigUserData = withCode(FilterRecordFields{});
    bigUserData.flags = FILTER_FLAG_USER_DATA | FILTER_FLAG_LENGTH;
    bigUserData.blockLength = 2;
    bigUserData.userData.assign(0x7000, 0xEE);

    struct Case {
        const char* what;
        FilterRecordFields fields;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"number beyond the next free one", beyondNext, {1, 2, 3}},
        {"new filter with no code", emptyCode, {1, 2, 3}},
        {"stretch longer than the window", neverEnds, {1, 2, 3}},
        {"user data of 28 KiB", bigUserData, {1, 2, 3, 5, 6, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LzCodes codes;
        Expected e;
        BitWriter w;
        codes.PutTableBlock(w);
        PutLiterals(w, codes, {1, 2, 3}, e);
        PutFilterRecord(w, codes, c.fields);
        PutLiterals(w, codes, {4, 5, 6, 7, 8, 9}, e);
        PutEntryEnd(w, codes);
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 100), c.expected);
    }

    // User data lengths at the limit: 0x10000 is refused; 0xFFFF passes the limit but runs past
    // the record. Both end the entry without running anything.
    for (uint32_t userDataLength : {0xFFFFu, 0x10000u}) {
        SCOPED_TRACE(userDataLength);
        BitWriter record;
        PutFilterNumber(record, 0);  // start
        PutFilterNumber(record, 0);  // length
        std::vector<uint8_t> code = AssembleFilter("mov [r3+0x1C], 4; mov [0], 0x44434241");
        PutFilterNumber(record, static_cast<uint32_t>(code.size()));
        for (uint8_t b : code)
            record.Put(b, 8);
        PutFilterNumber(record, userDataLength);
        for (int i = 0; i < 100; i++)
            record.Put(0xEE, 8);
        LzCodes codes;
        BitWriter w;
        codes.PutTableBlock(w);
        codes.PutMain(w, 'x');
        codes.PutMain(w, SYMBOL_FILTER);
        w.Put(FILTER_FLAG_LENGTH | FILTER_FLAG_USER_DATA | 7, 8);  // 16-bit size follows
        w.Put(static_cast<uint32_t>(record.Bytes().size()), 16);
        for (uint8_t b : record.Bytes())
            w.Put(b, 8);
        codes.PutMain(w, 'y');
        PutEntryEnd(w, codes);
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 100), (std::vector<uint8_t>{'x'}));
    }
}

TEST(LzFilters, StretchLongerThanTheMachineMemory) {
    // 0x50000 bytes: only the memory's worth is placed, and the length the filter leaves
    // (0x50000) is masked to 0x10000, which is what comes out in the stretch's place.
    LzCodes codes;
    Expected e;
    BitWriter w;
    codes.PutTableBlock(w);
    PutLiterals(w, codes, {7}, e);
    PutFilterRecord(w, codes, NewFilter("print", 0, 0, 0x50000));
    std::vector<uint8_t> stretch = PseudoRandomBytes(0x50001, 4);
    PutLiterals(w, codes, stretch, e);
    PutEntryEnd(w, codes);
    TestDecoder d;
    std::vector<uint8_t> expected = {7};
    expected.insert(expected.end(), stretch.begin(), stretch.begin() + 0x10000);
    expected.push_back(stretch.back());
    EXPECT_EQ(d.Decode(w.Bytes(), 0x60000), expected);
}

TEST(LzFilters, StandardFiltersRunNatively) {
    // Code that matches a standard filter's length and CRC-32 runs the native routine: the output
    // is the plain routine's over the same bytes (file offset = the bytes written before).
    const uint32_t before = 21, size = 90;
    for (const StandardFilterCode& standard : STANDARD_FILTER_CODES) {
        SCOPED_TRACE(standard.type);
        std::vector<uint8_t> head = PseudoRandomBytes(before, 1);
        std::vector<uint8_t> stretch = PseudoRandomBytes(size, standard.type);
        // Calls for the x86 filters, branches in IA-64 bundles, case escapes.
        for (uint32_t i = 0; i < size; i++) {
            if (i % 9 == 0) stretch[i] = 0xE8;
            if (i % 9 >= 2 && i % 9 <= 4) stretch[i] = 0;  // small call targets
            if (i % 9 == 5) stretch[i] = 2;
            if (i % 16 == 0) stretch[i] = 0x10;
            if (i % 16 == 15) stretch[i] = static_cast<uint8_t>(0x50 | (stretch[i] & 0x0F));
        }
        LzCodes codes;
        Expected e;
        BitWriter w;
        codes.PutTableBlock(w);
        PutLiterals(w, codes, head, e);
        FilterRecordFields f;
        f.flags = FILTER_FLAG_NUMBER | FILTER_FLAG_LENGTH | FILTER_FLAG_REGISTERS;
        f.blockLength = size;
        f.registerMask = 0b11;
        f.registers[0] = 15;  // channels, or the RGB stride
        f.registers[1] = 1;   // the RGB colour position
        f.code = CodeWithCrc(standard.codeLength, standard.codeCrc32);
        PutFilterRecord(w, codes, f);
        PutLiterals(w, codes, stretch, e);
        PutLiterals(w, codes, {'z'}, e);
        PutEntryEnd(w, codes);

        std::vector<uint8_t> data = stretch;
        data.resize(2 * size);
        std::vector<uint8_t> filtered;
        switch (standard.type) {
        case FILTER_X86_CALL:
        case FILTER_X86_CALL_JUMP:
            X86Decode(data.data(), size, before, standard.type == FILTER_X86_CALL_JUMP);
            filtered = Slice(data, 0, size);
            break;
        case FILTER_IA64:
            Ia64Decode(data.data(), size, before / 16);
            filtered = Slice(data, 0, size);
            break;
        case FILTER_DELTA:
            DeltaDecode(data.data(), size, 15);
            filtered = Slice(data, size, size);
            break;
        case FILTER_RGB:
            RgbDecode(data.data(), size, 15, 1);
            filtered = Slice(data, size, size);
            break;
        case FILTER_AUDIO:
            AudioDecode(data.data(), size, 15);
            filtered = Slice(data, size, size);
            break;
        default:
            filtered = Slice(data, size, UpcaseDecode(data.data(), size));
            break;
        }
        EXPECT_NE(filtered, stretch);
        std::vector<uint8_t> expected = head;
        expected.insert(expected.end(), filtered.begin(), filtered.end());
        expected.push_back('z');
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 1000), expected);
    }
}
