// The encoder's side of filters: the codes it sends, the inverse transforms, the records as the
// decoder's record reader sees them, and the choice of stretches by content.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "crypt/byte_order.h"
#include "crypt/crc32.h"
#include "filter_fixtures.h"
#include "lz_round_trip.h"
#include "pack/filter_choice.h"
#include "pack/filter_programs.h"
#include "pack/filter_records.h"
#include "pack/filter_transforms.h"
#include "unpack/filter_record.h"
#include "unpack/filter_vm.h"
#include "unpack/lz_format.h"
#include "unpack/standard_filters.h"

namespace {

TEST(FilterPrograms, EachCodeIsKnownByItsLengthAndCrcAndHasAValidCheckByte) {
    for (const FilterProgramCode& program : FILTER_PROGRAMS) {
        SCOPED_TRACE(int(program.type));
        uint8_t xorOfRest = 0;
        for (uint32_t i = 1; i < program.length; i++)
            xorOfRest ^= program.code[i];
        EXPECT_EQ(program.code[0], xorOfRest);
        const uint32_t crc = ~Crc32Update(CRC32_INIT, program.code, program.length);
        StandardFilterType recognised = FILTER_NONE;
        for (const StandardFilterCode& known : STANDARD_FILTER_CODES) {
            if (known.codeLength == program.length && known.codeCrc32 == crc) {
                recognised = known.type;
                break;
            }
        }
        EXPECT_EQ(recognised, program.type);
    }
}

// The decoder's worked examples, run backwards: what the encoder stores so that the decoder
// (call operand a at operand position o) gives the original back.
TEST(FilterTransforms, X86OperandsBecomeAbsoluteWhereTheDecoderTurnsThemBack) {
    struct Case {
        uint32_t opcodeAt;
        uint32_t outputPosition;
        uint32_t original;
        uint32_t stored;
    } cases[] = {
        {0, 0, 15, 16},                  // decoder: 16 - 1
        {0, 0, 0xFFFFFFFC, 0xFFFFFFFC},  // -4 + 1 < 0: left alone
        {9, 0, 0x00FFFFFC, 0xFFFFFFFC},  // decoder: -4 + 10 >= 0 gives -4 + 0x1000000
        {9, 0x100, 0x00FFFFFC, 0xFFFFFFFC},
        {9, 0x100, 0xFFFFFF00, 0x0000000A},  // a call 0x100 bytes back: absolute 10
        {0, 0, 0x01000000, 0x01000000},      // beyond the range: left alone
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.opcodeAt + 16, 0x90);
        data[c.opcodeAt] = 0xE8;
        StoreLe32(data.data() + c.opcodeAt + 1, c.original);
        EncodeX86(data.data(), uint32_t(data.size()), c.outputPosition, false);
        EXPECT_EQ(LoadLe32(data.data() + c.opcodeAt + 1), c.stored)
            << "opcode at " << c.opcodeAt << ", original " << std::hex << c.original;
    }
}

TEST(FilterTransforms, X86SkipsOperandsJumpsWithoutTheOptionAndTheLastFourBytes) {
    // An 0xE8 inside an operand is not an opcode; 0xE9 counts only for the jump filter; an
    // opcode in the last four bytes has no whole operand.
    const std::vector<uint8_t> original = {0xE8, 0xE8, 0, 0, 0, 0xE9, 5, 0, 0, 0, 0xE8, 1, 2, 3};
    std::vector<uint8_t> calls = original;
    EncodeX86(calls.data(), uint32_t(calls.size()), 0, false);
    EXPECT_EQ(calls, (std::vector<uint8_t>{0xE8, 0xE9, 0, 0, 0, 0xE9, 5, 0, 0, 0, 0xE8, 1, 2, 3}));
    std::vector<uint8_t> jumps = original;
    EncodeX86(jumps.data(), uint32_t(jumps.size()), 0, true);
    EXPECT_EQ(jumps, (std::vector<uint8_t>{0xE8, 0xE9, 0, 0, 0, 0xE9, 11, 0, 0, 0, 0xE8, 1, 2, 3}));
}

TEST(FilterTransforms, DeltaSendsEachChannelsNegatedDifferencesChannelAfterChannel) {
    // Three channels, six bytes: the decoder rebuilds bytes 0 and 3 from the first two stored
    // bytes, 1 and 4 from the next two, 2 and 5 from the last two.
    const uint8_t original[6] = {10, 20, 30, 13, 18, 40};
    uint8_t stored[6];
    EncodeDelta(original, 6, 3, stored);
    const uint8_t expected[6] = {uint8_t(-10),     uint8_t(10 - 13), uint8_t(-20),
                                 uint8_t(20 - 18), uint8_t(-30),     uint8_t(30 - 40)};
    EXPECT_EQ(0, memcmp(stored, expected, 6));
}

// Fields of a record as the decoder's reader finds them, with the decoder's filter count and
// last filter carried from record to record.
struct RecordReader {
    uint32_t known = 0;
    uint32_t last = 0;
    FilterRecord Read(const std::vector<uint8_t>& framed) {
        const int flags = framed[0];
        size_t at = 1;
        uint32_t size = uint32_t(flags & FILTER_RECORD_SIZE_MASK) + 1;
        if (size == FILTER_RECORD_SIZE_BYTE)
            size = framed[at++] + FILTER_RECORD_SIZE_BYTE_BIAS;
        else if (size == FILTER_RECORD_SIZE_WORD)
            size = framed[at] << 8 | framed[at + 1], at += 2;
        EXPECT_EQ(framed.size(), at + size);
        FilterRecord record;
        EXPECT_TRUE(ParseFilterRecord(flags, framed.data() + at, size, known, last, &record));
        if (record.isNewFilter) known = record.filterIndex + 1;
        last = record.filterIndex;
        codeAt = framed.data() + at;
        return record;
    }
    const uint8_t* codeAt = nullptr;
};

TEST(FilterRecords, CodeGoesOnceAndRepeatedFieldsAreLeftOut) {
    FilterRecordWriter writer;
    writer.Reset();
    RecordReader reader;
    struct Step {
        FilterStretch stretch;
        uint32_t startOffset;
        bool isNew;
        uint32_t index;
        bool hasLength;
    } steps[] = {
        {{0, 0x3BFFF, FILTER_X86_CALL_JUMP, 0}, 0, true, 0, true},
        {{0x3BFFF, 0x3BFFF, FILTER_X86_CALL_JUMP, 0},
         3,
         false,
         0,
         false},  // same filter, same length
        {{0x80000, 0x1D880, FILTER_RGB, 4320}, 200, true, 1, true},
        {{0xA0000, 0x1000, FILTER_X86_CALL_JUMP, 0}, 259, false, 0, true},  // back to the first
    };
    for (const Step& step : steps) {
        std::vector<uint8_t> framed;
        writer.Append(step.stretch, step.startOffset, framed);
        const FilterRecord r = reader.Read(framed);
        EXPECT_EQ(r.isNewFilter, step.isNew);
        EXPECT_EQ(r.filterIndex, step.index);
        EXPECT_FALSE(r.resetFilters);
        EXPECT_EQ(r.startOffset, step.startOffset);
        EXPECT_EQ(r.hasBlockLength, step.hasLength);
        if (r.hasBlockLength) {
            EXPECT_EQ(r.blockLength, step.stretch.length);
        }
        EXPECT_EQ(r.registerMask, step.stretch.parameter ? 1 : 0);
        EXPECT_EQ(r.registers[0], step.stretch.parameter);
        if (!step.isNew) continue;
        const FilterProgramCode* program = nullptr;
        for (const FilterProgramCode& p : FILTER_PROGRAMS) {
            if (p.type == step.stretch.type) program = &p;
        }
        ASSERT_EQ(r.codeLength, program->length);
        for (uint32_t i = 0; i < program->length; i++) {
            const uint32_t bit = r.codeBitOffset + 8 * i;
            uint32_t pair = uint32_t(reader.codeAt[bit / 8]) << 8;
            if (bit % 8) pair |= reader.codeAt[bit / 8 + 1];
            ASSERT_EQ(uint8_t(pair >> (8 - bit % 8)), program->code[i]) << "code byte " << i;
        }
    }
}

std::vector<FilterStretch> Plan(const std::vector<uint8_t>& data, const FilterOption& option) {
    std::vector<FilterStretch> stretches;
    PlanFilters(data.data(), data.size(), option, stretches);
    return stretches;
}

TEST(FilterChoice, FindsCodeBitmapsAndAudioWhereverTheyStart) {
    std::vector<uint8_t> data(700, 'x');
    const size_t pe = data.size();
    PutPe(data, 0x14C, 0x50000);  // longer than one x86 stretch
    data.resize(data.size() + 300, 0);
    const size_t bmp = data.size();
    PutBitmap(data, 100, 500);  // 300 bytes a row, 150,000 bytes: two stretches of whole rows
    const size_t wav = data.size();
    PutWave(data, 1, 4, 5000);

    const std::vector<FilterStretch> s = Plan(data, {});
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].start, pe + 0x400);
    EXPECT_EQ(s[0].length, CODE_FILTER_LIMIT - 1);
    EXPECT_EQ(s[1].start, s[0].start + s[0].length);
    EXPECT_EQ(s[1].start + s[1].length, pe + 0x400 + 0x50000);
    EXPECT_TRUE(s[0].type == FILTER_X86_CALL || s[0].type == FILTER_X86_CALL_JUMP);
    EXPECT_EQ(s[2].start, bmp + 54);
    // Whichever image filter packs better, a stretch holds whole rows (RGB) or pixels (delta).
    if (s[2].type == FILTER_RGB) {
        EXPECT_EQ(s[2].parameter, 303u);
        EXPECT_EQ(s[2].length % 300, 0u);
    } else {
        EXPECT_EQ(s[2].type, FILTER_DELTA);
        EXPECT_EQ(s[2].parameter, 3u);
        EXPECT_EQ(s[2].length % 3, 0u);
    }
    EXPECT_LT(s[2].length, DATA_FILTER_LIMIT);
    EXPECT_EQ(s[2].length + s[3].length, 150000u);
    EXPECT_EQ(s[4].start, wav + 44);
    EXPECT_EQ(s[4].length, 5000u);
    EXPECT_TRUE(s[4].type == FILTER_AUDIO || s[4].type == FILTER_DELTA);
    EXPECT_EQ(s[4].parameter, 4u);
}

TEST(FilterChoice, LeavesAloneWhatItCannotFilter) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    cases.push_back({"ARM image", {}});
    PutPe(cases.back().data, 0x1C0, 0x1000);
    cases.push_back({"rows padded off the colour cycle", {}});
    PutBitmap(cases.back().data, 101, 50);
    cases.push_back({"compressed audio", {}});
    PutWave(cases.back().data, 2, 4, 5000);
    cases.push_back({"header cut short", {}});
    PutPe(cases.back().data, 0x14C, 0x1000);
    cases.back().data.resize(0x100);
    cases.push_back({"plain text", std::vector<uint8_t>(5000, 'a')});
    cases.push_back({"text of many blocks", WordSoup(0x30000, 5)});

    for (const Case& c : cases)
        EXPECT_TRUE(Plan(c.data, {}).empty()) << c.name;
}

// A table of 4-byte records (a rising 16-bit key, a 16-bit value near three times it) between two
// stretches of text, as a code-page map sits inside a data file.
TEST(FilterChoice, FindsATableOfRecordsByItsStatistics) {
    std::vector<uint8_t> data = WordSoup(0x14000, 3);
    const size_t tableStart = data.size();
    uint32_t seed = 11;
    for (uint32_t key = 0; key < 0x8000; key++) {
        const uint32_t value = key * 3 + (NextRandom(seed) & 1);
        for (uint32_t field : {key, value}) {
            data.push_back(uint8_t(field));
            data.push_back(uint8_t(field >> 8));
        }
    }
    const size_t tableEnd = data.size();
    const std::vector<uint8_t> text = WordSoup(0x14000, 4);
    data.insert(data.end(), text.begin(), text.end());

    size_t covered = 0;
    for (const FilterStretch& s : Plan(data, {})) {
        EXPECT_EQ(s.type, FILTER_DELTA);
        EXPECT_EQ(s.parameter, 4u);
        // The choice looks at blocks: one that starts in the table may run into the text.
        EXPECT_GE(s.start, tableStart);
        EXPECT_LE(s.start + s.length, tableEnd + 0x10000);
        covered += s.length;
    }
    EXPECT_GE(covered, (tableEnd - tableStart) / 2);
}

TEST(FilterChoice, AForcedFilterCoversTheWholeEntryAndNoneCoversNothing) {
    std::vector<uint8_t> data;
    PutPe(data, 0x14C, 0x1000);
    EXPECT_TRUE(Plan(data, {FilterMode::NONE, 0}).empty());
    const std::vector<uint8_t> plain(0x30000, 7);
    std::vector<FilterStretch> s = Plan(plain, {FilterMode::DELTA, 3});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].start, 0u);
    EXPECT_EQ(s[0].length % 3, 0u);
    EXPECT_EQ(s[1].start + s[1].length, plain.size());
    s = Plan(plain, {FilterMode::RGB, 640});
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].parameter, 1923u);  // the filter's register: row bytes + 3
    EXPECT_EQ(s[0].length % 1920, 0u);
    s = Plan(plain, {FilterMode::X86, 0});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].length, plain.size());
}

TEST(FilterChoice, OptionTexts) {
    struct Case {
        const char* text;
        bool ok;
        FilterMode mode;
        uint32_t parameter;
    } cases[] = {
        {"none", true, FilterMode::NONE, 0},
        {"auto", true, FilterMode::AUTO, 0},
        {"x86", true, FilterMode::X86, 0},
        {"rgb:1440", true, FilterMode::RGB, 1440},
        {"audio:2", true, FilterMode::AUDIO, 2},
        {"delta:32", true, FilterMode::DELTA, 32},
        {"delta:33", false, {}, 0},
        {"delta:0", false, {}, 0},
        {"delta", false, {}, 0},
        {"audio:2x", false, {}, 0},
        {"rgb:1", false, {}, 0},
        {"rgb:40960", false, {}, 0},
        {"x86:4", false, {}, 0},
        {"ia64", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case& c : cases) {
        FilterOption option;
        EXPECT_EQ(ParseFilterOption(c.text, option), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(option.mode, c.mode) << c.text;
        EXPECT_EQ(option.parameter, c.parameter) << c.text;
    }
}

// Filtered entries through the decoder, alone and in a solid stream whose filters carry over
// from entry to entry, with the filters chosen by content and forced.
TEST(FilterEncoder, FilteredEntriesRoundTrip) {
    const std::vector<uint8_t> entries[] = {MixedEntry(1), WordSoup(5000, 9), MixedEntry(2)};
    const struct {
        int level;
        FilterOption option;
    } cases[] = {{3, {FilterMode::AUTO, 0}},  {5, {FilterMode::AUTO, 0}},
                 {2, {FilterMode::X86, 0}},   {2, {FilterMode::RGB, 7}},
                 {3, {FilterMode::AUDIO, 2}}, {2, {FilterMode::DELTA, 5}}};
    for (const auto& c : cases) {
        for (bool solid : {false, true}) {
            LzRoundTrip rt(c.level);
            rt.SetFilters(c.option);
            for (size_t i = 0; i < 3; i++) {
                ASSERT_TRUE(rt.Run(entries[i], solid && i > 0) == entries[i])
                    << "level " << c.level << ", filter " << int(c.option.mode) << ", solid "
                    << solid << ", entry " << i;
            }
        }
    }
}

// At the best level the filtered stretches go into PPM blocks. An entry may end inside one (its
// pixels run to the entry's end), after which a solid successor starts with a table block; a
// model and escape byte carry over to the next entry's PPM block; LZ matches after a PPM block
// reach back into its bytes.
TEST(FilterEncoder, PpmCodedStretchesRoundTripAtTheBestLevel) {
    std::vector<uint8_t> bitmap;
    PutBitmap(bitmap, 64, 40);
    std::vector<uint8_t> pe = WordSoup(1000, 3);
    const size_t codeAt = pe.size() + 0x400;
    constexpr uint32_t CODE_BYTES = 0x8000;
    PutPe(pe, 0x14C, CODE_BYTES);
    const std::vector<FilterStretch> plan = Plan(pe, {FilterMode::AUTO, 0});
    ASSERT_EQ(plan.size(), 1u);
    ASSERT_EQ(plan[0].start, codeAt);
    ASSERT_EQ(Plan(bitmap, {FilterMode::AUTO, 0}).size(), 1u);
    // The code section once more, as the filter turned it: the packer can only match it in the
    // decoder's window, where the PPM block left the filtered bytes.
    std::vector<uint8_t> peAndCopy = pe;
    std::vector<uint8_t> copy(pe.begin() + codeAt, pe.begin() + codeAt + CODE_BYTES);
    EncodeX86(copy.data(), CODE_BYTES, uint32_t(codeAt), plan[0].type == FILTER_X86_CALL_JUMP);
    peAndCopy.insert(peAndCopy.end(), copy.begin(), copy.end());

    const std::vector<uint8_t> entries[] = {bitmap, WordSoup(3000, 4), pe, bitmap, peAndCopy};
    for (bool solid : {false, true}) {
        LzRoundTrip rt(LZ_LEVEL_BEST);
        rt.SetFilters({FilterMode::AUTO, 0});
        size_t peSize = 0;
        for (size_t i = 0; i < std::size(entries); i++) {
            ASSERT_TRUE(rt.Run(entries[i], solid && i > 0) == entries[i])
                << "solid " << solid << ", entry " << i;
            if (i == 2) peSize = rt.PackedSize();
        }
        // Unmatched, the copy would cost several KiB (the calls' targets and the bytes between).
        EXPECT_LT(rt.PackedSize(), peSize + 256) << "solid " << solid;
    }
}

// Every inverse transform against the decoder's native filter, on random bytes and on smooth
// ones, with stretch lengths up to the filters' limits and partial rows and frames.
TEST(FilterTransforms, TheDecodersFiltersTurnEveryTransformBack) {
    struct Case {
        StandardFilterType type;
        uint32_t parameter;  // R0
        uint32_t size;
        uint32_t outputPosition;
    } cases[] = {
        {FILTER_X86_CALL, 0, 5000, 0},
        {FILTER_X86_CALL, 0, 5000, 0x7000000},
        {FILTER_X86_CALL_JUMP, 0, CODE_FILTER_LIMIT - 1, 12345},
        {FILTER_DELTA, 1, 1000, 0},
        {FILTER_DELTA, 3, 1001, 0},
        {FILTER_DELTA, 32, DATA_FILTER_LIMIT - 1, 0},
        {FILTER_RGB, 3 * 40 + 3, 3 * 40 * 30, 0},
        {FILTER_RGB, 63, 3001, 0},
        {FILTER_AUDIO, 1, 4000, 0},
        {FILTER_AUDIO, 4, DATA_FILTER_LIMIT - 2, 0},
    };
    for (const Case& c : cases) {
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << ", R0 " << c.parameter << ", "
                                            << c.size << " bytes, smooth " << smooth);
            uint32_t seed = c.size;
            std::vector<uint8_t> original(c.size);
            for (uint32_t i = 0; i < c.size; i++) {
                const uint32_t r = NextRandom(seed);
                original[i] = smooth ? uint8_t(i / 97 + (r & 3)) : r % 9 == 0 ? 0xE8 : uint8_t(r);
            }
            std::vector<uint8_t> buffer(2 * size_t(c.size));
            if (c.type == FILTER_X86_CALL || c.type == FILTER_X86_CALL_JUMP) {
                std::copy(original.begin(), original.end(), buffer.begin());
                EncodeX86(buffer.data(), c.size, c.outputPosition, c.type == FILTER_X86_CALL_JUMP);
                X86Decode(buffer.data(), c.size, c.outputPosition, c.type == FILTER_X86_CALL_JUMP);
                EXPECT_TRUE(std::equal(original.begin(), original.end(), buffer.begin()));
                continue;
            }
            if (c.type == FILTER_DELTA) {
                EncodeDelta(original.data(), c.size, c.parameter, buffer.data());
                DeltaDecode(buffer.data(), c.size, c.parameter);
            } else if (c.type == FILTER_RGB) {
                EncodeRgb(original.data(), c.size, c.parameter, 0, buffer.data());
                RgbDecode(buffer.data(), c.size, c.parameter, 0);
            } else {
                EncodeAudio(original.data(), c.size, c.parameter, buffer.data());
                AudioDecode(buffer.data(), c.size, c.parameter);
            }
            EXPECT_TRUE(std::equal(original.begin(), original.end(), buffer.begin() + c.size));
        }
    }
}

// The x86 codes are real programs: the machine running them leaves the same bytes as the native
// filter, up to the length limit (where both leave the stretch alone).
TEST(FilterPrograms, TheX86CodesRunInTheMachineAsTheNativeFilter) {
    FilterVm vm;
    vm.Allocate();
    for (const FilterProgramCode& code : FILTER_PROGRAMS) {
        if (code.type != FILTER_X86_CALL && code.type != FILTER_X86_CALL_JUMP) continue;
        FilterProgram program;
        PrepareProgram(code.code, code.length, &program);
        const bool jumps = code.type == FILTER_X86_CALL_JUMP;
        struct Case {
            uint32_t size;
            uint32_t outputPosition;
        } cases[] = {{0, 0},
                     {4, 0},
                     {5, 0},
                     {0x10000, 0},
                     {0x10000, 0x12345678},
                     {CODE_FILTER_LIMIT - 1, 0x7F000000},
                     {CODE_FILTER_LIMIT, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << code.type << ", " << c.size
                                            << " bytes at " << c.outputPosition);
            uint32_t seed = c.size + c.outputPosition + 1;
            std::vector<uint8_t> expected(c.size);
            for (uint8_t& b : expected) {
                const uint32_t r = NextRandom(seed);
                b = r % 7 == 0 ? uint8_t(0xE8 + (r >> 8) % 2) : uint8_t(r >> 16);
            }
            std::copy(expected.begin(), expected.end(), vm.Memory());
            if (c.size < CODE_FILTER_LIMIT) {
                X86Decode(expected.data(), c.size, c.outputPosition, jumps);
            }
            uint32_t registers[FILTER_RECORD_REGISTERS] = {};
            registers[REGISTER_GLOBALS] = GLOBAL_AREA;
            registers[REGISTER_BLOCK_LENGTH] = c.size;
            registers[REGISTER_FILE_OFFSET] = c.outputPosition;
            ASSERT_TRUE(vm.Execute(program, registers));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), vm.Memory()));
        }
    }
}

}  // namespace
