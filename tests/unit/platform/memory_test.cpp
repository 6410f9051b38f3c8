// unit/platform/memory_test.cpp - the growth rule of GrowableArray, its contents across growth,
// and the out-of-memory path.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/memory.h"
#include "support/scripted_ui.h"

TEST(GrowableArray, GrowsByAQuarterPlus32OrExactlyWhatIsNeeded) {
    struct Case {
        size_t capacity;
        size_t needed;
        size_t expected;
    };
    const Case cases[] = {
        {0, 1, 32},       // empty: 32
        {32, 33, 72},     // 32 + 8 + 32
        {400, 401, 532},  // 400 + 100 + 32
        {32, 1000, 1000}, // a large request gets exactly what it needs
        {3, 4, 35},       // a quarter rounds down: 3 + 0 + 32
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextCapacity(c.capacity, c.needed), c.expected) << c.capacity << " -> " << c.needed;
    }
    // The rule saturates instead of wrapping.
    EXPECT_EQ(NextCapacity(SIZE_MAX - 10, SIZE_MAX - 9), SIZE_MAX);
}

TEST(GrowableArray, KeepsItsElementsWhileGrowing) {
    GrowableArray<uint32_t> values;
    for (uint32_t i = 0; i < 1000; i++) values.Push(i * 7);
    EXPECT_EQ(values.Size(), 1000u);
    for (uint32_t i = 0; i < 1000; i++) ASSERT_EQ(values[i], i * 7);

    const uint32_t tail[3] = {1, 2, 3};
    values.Append(tail, 3);
    values.Resize(1005);
    EXPECT_EQ(values[1002], 3u);
    EXPECT_EQ(values[1004], 0u);  // grown elements are zero

    GrowableArray<uint32_t> moved(static_cast<GrowableArray<uint32_t>&&>(values));
    EXPECT_EQ(moved.Size(), 1005u);
    EXPECT_EQ(values.Size(), 0u);
    EXPECT_EQ(values.Data(), nullptr);
}

TEST(GrowableArray, CapacityFollowsTheRuleOnPush) {
    GrowableArray<uint8_t> bytes;
    size_t expected = 0;
    for (int i = 0; i < 500; i++) {
        if (bytes.Size() == expected) expected = NextCapacity(expected, expected + 1);
        bytes.Push(static_cast<uint8_t>(i));
        ASSERT_EQ(bytes.Capacity(), expected) << "after " << i + 1 << " pushes";
    }
}

TEST(GrowableArrayDeathTest, AnImpossibleSizeEndsTheRunAsOutOfMemory) {
    // Both a size whose byte count overflows and one no heap can give take the report's path.
    EXPECT_EXIT(
        {
            ResetRun();
            TheUi().echoErrors = true;
            GrowableArray<uint64_t> huge;
            huge.Reserve(SIZE_MAX / 4);
        },
        ::testing::ExitedWithCode(8), "Not enough memory");
    EXPECT_EXIT(
        {
            ResetRun();
            GrowableArray<uint8_t> huge;
            huge.Resize(SIZE_MAX / 2 - 1);
        },
        ::testing::ExitedWithCode(8), "");
}

TEST(HeapOwner, FreesOnceAndMovesOwnership) {
    HeapOwner<char> first = HeapOwner<char>::AllocateOrDie(16);
    ASSERT_TRUE(first);
    char* block = first.Get();
    HeapOwner<char> second(static_cast<HeapOwner<char>&&>(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), block);
    second.Reset();  // the sanitizer build catches a double free or a leak here
    EXPECT_FALSE(second);
    MemFree(nullptr);
}
