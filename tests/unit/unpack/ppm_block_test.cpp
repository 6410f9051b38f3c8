// PPM blocks through the decoder: block headers built by hand, the escape sequences, switches
// between LZ and PPM blocks inside one entry and across solid entries, and damaged input or
// model memory. The range-coded bytes come from the model and coder driven here directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lz_test_streams.h"
#include "unpack/ppm_model.h"

namespace {

// The encoder side of a PPM stream, with the header bytes written as the test says.
class PpmStreamBuilder {
public:
    // Header bytes as given; `startOrder` > 0 restarts our copy of the model with that order and
    // memory, as the decoder must do for a reset header.
    void Header(const std::vector<uint8_t>& headerBytes, int startOrder = 0,
                uint32_t memoryMiB = 0) {
        bytes.insert(bytes.end(), headerBytes.begin(), headerBytes.end());
        if (startOrder > 0) model.Start(memoryMiB << 20, startOrder);
        sink.out = &bytes;
        coder.Start(&sink);
    }
    void Symbols(const std::vector<int>& symbols) {
        for (int s : symbols)
            model.EncodeSymbol(coder, s);
    }
    void Text(const std::string& text) {
        for (char ch : text)
            model.EncodeSymbol(coder, static_cast<uint8_t>(ch));
    }
    void Finish() { coder.Finish(); }

    std::vector<uint8_t> bytes;

private:
    struct Sink {
        std::vector<uint8_t>* out;
        void PutByte(uint8_t b) { out->push_back(b); }
    };
    PpmModel model;
    Sink sink = {nullptr};
    PpmRangeEncoder<Sink> coder;
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

const std::string TEXT = "the quick brown fox jumps over the lazy dog; the lazy dog sleeps. ";

struct HeaderCase {
    const char* what;
    std::vector<uint8_t> header;
    int order;  // what the header must start the model with
    uint32_t memoryMiB;
    int escape;  // the escape byte in force after the header
};

class PpmHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(PpmHeaderTest, HeaderStartsTheModelItDescribes) {
    const HeaderCase& c = GetParam();
    PpmStreamBuilder b;
    b.Header(c.header, c.order, c.memoryMiB);
    b.Text(TEXT);
    b.Symbols({c.escape, PPM_ESCAPE_ENTRY_END});
    b.Finish();
    TestDecoder d;
    // A model of another order or size codes the text differently: the bytes would not match.
    EXPECT_EQ(d.Decode(b.bytes, static_cast<int64_t>(TEXT.size())), Bytes(TEXT));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, PpmHeaderTest,
    testing::Values(HeaderCase{"code 0x05: order 6, memory byte 0: 1 MiB", {0xA5, 0x00}, 6, 1, 2},
                    HeaderCase{"code 0x10: order 17 becomes 19", {0xB0, 0x02}, 19, 3, 2},
                    HeaderCase{"code 0x1F: order 64", {0xBF, 0x00}, 64, 1, 2},
                    HeaderCase{"code 0x01: order 2", {0xA1, 0x00}, 2, 1, 2},
                    HeaderCase{"new escape byte", {0xE5, 0x00, 0x41}, 6, 1, 0x41}),
    [](const testing::TestParamInfo<HeaderCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PpmBlock, BlockWithoutResetNeedsAModel) {
    // The first PPM block of the decoder has no model to continue.
    PpmStreamBuilder b;
    b.Header({0x80}, 6, 1);
    b.Text(TEXT);
    b.Finish();
    TestDecoder d;
    EXPECT_TRUE(d.Decode(b.bytes, 100).empty());
}

TEST(PpmBlock, OrderOneFreesTheModelAfterTakingTheEscapeByte) {
    TestDecoder d;
    PpmStreamBuilder first;
    first.Header({0xA5, 0x00}, 6, 1);
    first.Text("abc");
    first.Symbols({PPM_DEFAULT_ESCAPE, PPM_ESCAPE_ENTRY_END});
    first.Finish();
    ASSERT_EQ(d.Decode(first.bytes, 3), Bytes("abc"));

    // Reset, 8 MiB, escape 0x41, order code 0: nothing decodes.
    PpmStreamBuilder freeing;
    freeing.Header({0xE0, 0x07, 0x41, 0, 0, 0, 0});
    EXPECT_TRUE(d.Decode(freeing.bytes, 10, true).empty());

    // The model is gone: a block that would continue it fails too.
    PpmStreamBuilder continuing;
    continuing.Header({0x80});
    EXPECT_TRUE(d.Decode(continuing.bytes, 10, true).empty());

    // The escape byte 0x41 stays for the solid stream: 0x02 is a plain byte now.
    PpmStreamBuilder fresh;
    fresh.Header({0xA5, 0x00}, 6, 1);
    fresh.Symbols({2, 0x41, 1, 'x', 0x41, PPM_ESCAPE_ENTRY_END});
    fresh.Finish();
    EXPECT_EQ(d.Decode(fresh.bytes, 3, true), (std::vector<uint8_t>{2, 0x41, 'x'}));
}

TEST(PpmBlock, EscapeSequences) {
    PpmStreamBuilder b;
    b.Header({0xA5, 0x00}, 6, 1);
    Expected e;
    b.Text("abcdef");
    for (char ch : std::string("abcdef"))
        e.Literal(static_cast<uint8_t>(ch));
    // Codes 1 and 6..255 stand for the escape byte itself.
    b.Symbols({2, 1, 2, 6, 2, 255});
    e.Literal(2), e.Literal(2), e.Literal(2);
    // Code 5: a run of (byte + 4) copies of the last byte.
    b.Symbols({2, 5, 0});
    e.Copy(4, 1);
    b.Symbols({2, 5, 255});
    e.Copy(259, 1);
    // Code 4: a match of (length byte + 32) at distance (three bytes, high first) + 2.
    b.Symbols({2, 4, 0, 0, 3, 0});
    e.Copy(32, 5);
    b.Symbols({2, 4, 0, 1, 0, 255});
    e.Copy(287, 258);
    // Regression: a match sent with a distance past the window (here WINDOW_SIZE + 3) was copied
    // in 8-byte pieces as if its source were far back, while it lies 3 bytes back in the window.
    b.Symbols({2, 4, 0x40, 0x00, 0x01, 10});
    e.Copy(42, 3);
    b.Text("z");
    e.Literal('z');
    b.Symbols({2, PPM_ESCAPE_ENTRY_END});
    b.Text("never decoded");
    b.Finish();
    TestDecoder d;
    EXPECT_EQ(d.Decode(b.bytes, static_cast<int64_t>(e.bytes.size()) + 100), e.bytes);
}

TEST(PpmBlock, RejectedFilterRecordStopsTheEntry) {
    PpmStreamBuilder b;
    b.Header({0xA5, 0x00}, 6, 1);
    b.Text("before");
    // Flags 0x80 (a filter number follows), one record byte: number 5 while no filter is known.
    b.Symbols({2, PPM_ESCAPE_FILTER, 0x80, 0x14});
    b.Text("after");
    b.Symbols({2, PPM_ESCAPE_ENTRY_END});
    b.Finish();
    TestDecoder d;
    EXPECT_EQ(d.Decode(b.bytes, 11), Bytes("before"));
}

TEST(PpmBlock, LzAndPpmBlocksTakeTurnsInOneEntry) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, Bytes("lz one "), e);
    codes.PutMain(w, SYMBOL_BLOCK_END);
    w.Put(1, 1);  // a new table block follows: its header is the PPM block's
    w.AlignToByte();
    std::vector<uint8_t> stream = w.Bytes();

    PpmStreamBuilder ppm;
    ppm.Header({0xA5, 0x00}, 6, 1);
    ppm.Text("ppm two ");
    ppm.Symbols({2, PPM_ESCAPE_NEW_TABLE});
    ppm.Finish();
    stream.insert(stream.end(), ppm.bytes.begin(), ppm.bytes.end());
    for (char ch : std::string("ppm two "))
        e.Literal(static_cast<uint8_t>(ch));

    // The LZ block after the PPM block starts right after the range coder's last byte; then
    // one more switch to a PPM block that continues the model.
    BitWriter lz;
    codes.PutTableBlock(lz);
    for (char ch : std::string("lz three ")) {
        codes.PutMain(lz, static_cast<uint8_t>(ch));
        e.Literal(static_cast<uint8_t>(ch));
    }
    PutLongMatch(lz, codes, 8, 17);  // "ppm two " from the PPM block's output
    e.Copy(8, 17);
    codes.PutMain(lz, SYMBOL_BLOCK_END);
    lz.Put(1, 1);
    lz.AlignToByte();
    stream.insert(stream.end(), lz.Bytes().begin(), lz.Bytes().end());
    std::vector<uint8_t> continued = {0x80};
    stream.insert(stream.end(), continued.begin(), continued.end());
    // The builder's model goes on from "ppm two ", as the decoder's does.
    size_t before = ppm.bytes.size();
    ppm.Header({});
    ppm.Text("four");
    ppm.Symbols({2, PPM_ESCAPE_ENTRY_END});
    ppm.Finish();
    stream.insert(stream.end(), ppm.bytes.begin() + static_cast<long>(before), ppm.bytes.end());
    for (char ch : std::string("four"))
        e.Literal(static_cast<uint8_t>(ch));

    TestDecoder d;
    EXPECT_EQ(d.Decode(stream, static_cast<int64_t>(e.bytes.size())), e.bytes);
}

TEST(PpmBlock, SolidEntriesContinueTheModel) {
    TestDecoder d;
    PpmStreamBuilder b;
    b.Header({0xA5, 0x00}, 6, 1);
    b.Text(TEXT);
    b.Symbols({2, PPM_ESCAPE_ENTRY_END});
    b.Finish();
    ASSERT_EQ(d.Decode(b.bytes, static_cast<int64_t>(TEXT.size())), Bytes(TEXT));
    size_t before = b.bytes.size();
    b.Header({0x80});
    b.Text(TEXT);
    b.Symbols({2, PPM_ESCAPE_ENTRY_END});
    b.Finish();
    std::vector<uint8_t> second(b.bytes.begin() + static_cast<long>(before), b.bytes.end());
    EXPECT_EQ(d.Decode(second, static_cast<int64_t>(TEXT.size()), true), Bytes(TEXT));
    // A repeated text in a model that has seen it costs a fraction of a byte per character.
    EXPECT_LT(second.size(), TEXT.size() / 4);
}

TEST(PpmBlock, OutputStopsAtTheUnpackedSize) {
    PpmStreamBuilder b;
    b.Header({0xA5, 0x00}, 6, 1);
    std::string text;
    for (int i = 0; i < 300; i++)
        text += TEXT;
    b.Text(text);
    b.Symbols({2, PPM_ESCAPE_ENTRY_END});
    b.Finish();
    TestDecoder d;
    EXPECT_EQ(d.Decode(b.bytes, 1000), Bytes(text.substr(0, 1000)));
    // Read in small pieces, the whole text comes out the same.
    EXPECT_EQ(d.Decode(b.bytes, static_cast<int64_t>(text.size()), false, UNP_VERSION_29, 16),
              Bytes(text));
}

TEST(PpmBlock, DamagedInputEndsTheEntryQuietly) {
    // Random bytes after a valid header, and a valid block cut short or with flipped bytes:
    // whatever comes out stays within the size, and the sanitizers see no stray access.
    PpmStreamBuilder b;
    b.Header({0xBF, 0x00}, 64, 1);
    std::string text;
    for (int i = 0; i < 50; i++)
        text += TEXT + std::to_string(i);
    b.Text(text);
    b.Symbols({2, PPM_ESCAPE_ENTRY_END});
    b.Finish();
    TestDecoder d;
    for (uint32_t seed = 1; seed <= 40; seed++) {
        std::vector<uint8_t> damaged = b.bytes;
        if (seed % 2) {
            damaged.resize(2 + seed * 37 % (damaged.size() - 2));
        } else {
            for (size_t i = 3 + seed; i < damaged.size(); i += 97)
                damaged[i] ^= static_cast<uint8_t>(seed * 29);
        }
        std::vector<uint8_t> random = PseudoRandomBytes(4000, seed);
        random[0] = 0xA0 | static_cast<uint8_t>(seed % 32);
        random[1] = 0;
        EXPECT_LE(d.Decode(damaged, static_cast<int64_t>(text.size())).size(), text.size());
        EXPECT_LE(d.Decode(random, 100000).size(), 100000u);
    }
}

// Reads nothing but zeros: a coder for driving the model over damaged memory.
struct ZeroSource {
    uint8_t NextByte() { return 0; }
};

enum class Damage { STATES_PAST_END, SUFFIX_PAST_END, TOO_MANY_SYMBOLS, STATES_IN_TEXT };

class PpmDamagedModelTest : public testing::TestWithParam<Damage> {};

TEST_P(PpmDamagedModelTest, DamagedReferenceGivesMinusOne) {
    // Train the model on text until its current context has several symbols, then damage that
    // context's record in the model memory.
    PpmModel model;
    ASSERT_TRUE(model.Start(1 << 20, 4));
    PpmStreamBuilder b;
    b.Header({}, 4, 1);
    std::string text;
    for (int i = 0; i < 20; i++)
        text += "ab" + std::string(1, static_cast<char>('c' + i % 7));
    b.Text(text);
    b.Finish();
    struct VectorSource {
        const std::vector<uint8_t>* in;
        size_t pos;
        uint8_t NextByte() { return pos < in->size() ? (*in)[pos++] : 0; }
    } source = {&b.bytes, 0};
    PpmRangeDecoder<VectorSource> coder;
    coder.Start(&source);
    for (char ch : text)
        ASSERT_EQ(model.DecodeSymbol(coder), static_cast<uint8_t>(ch));

    uint8_t* memory = model.MemoryForTest();
    PpmContext context;
    uint32_t at = model.CurrentContextForTest();
    memcpy(&context, memory + at, sizeof context);
    switch (GetParam()) {
    case Damage::STATES_PAST_END:
        context.numStats = std::max<uint16_t>(context.numStats, 2);
        context.stats = (1u << 20) - 6;
        break;
    case Damage::SUFFIX_PAST_END:
        context.numStats = 1;  // a binary context reads its suffix's symbol count
        context.suffix = 0xFFFFFFF0u;
        break;
    case Damage::TOO_MANY_SYMBOLS:
        context.numStats = 300;
        break;
    case Damage::STATES_IN_TEXT:
        // The text area holds at least the first symbol's byte.
        context.numStats = std::max<uint16_t>(context.numStats, 2);
        context.stats = 1;
        break;
    }
    memcpy(memory + at, &context, sizeof context);
    ZeroSource zeros;
    PpmRangeDecoder<ZeroSource> damagedCoder;
    damagedCoder.Start(&zeros);
    EXPECT_EQ(model.DecodeSymbol(damagedCoder), -1);
}

INSTANTIATE_TEST_SUITE_P(Damages, PpmDamagedModelTest,
                         testing::Values(Damage::STATES_PAST_END, Damage::SUFFIX_PAST_END,
                                         Damage::TOO_MANY_SYMBOLS, Damage::STATES_IN_TEXT));

}  // namespace
