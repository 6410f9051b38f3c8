// Round trips of the LZ encoder through the LZ decoder at every level.
#include <gtest/gtest.h>

#include "lz_round_trip.h"

TEST(LzEncoder, SmokeTextAtEveryLevel) {
    const std::vector<uint8_t> data = WordSoup(200000, 1);
    for (int level = 1; level <= 5; level++) {
        LzRoundTrip rt(level);
        EXPECT_TRUE(rt.Run(data, false) == data) << level;
        printf("level %d: %zu -> %zu\n", level, data.size(), rt.PackedSize());
    }
}
