// The generator computed in lanes gives, byte for byte, what stepping it one
// value at a time gives, and leaves it in the same state.
#include <gtest/gtest.h>

#include <vector>

#include "wipe/random_fill.h"
#include "wipe_fixture.h"

namespace {

TEST(RandomFill, OneValueIsBits16To30OfTheNewState)
{
    random_seed(1);
    EXPECT_EQ(random_next(), uint16_t((22695477u + 1) >> 16 & 0x7FFF));
    random_state = 0xFFFFFFFF;
    uint32_t s = 0xFFFFFFFFu * 22695477u + 1;
    EXPECT_EQ(random_next(), uint16_t(s >> 16 & 0x7FFF));
}

TEST(RandomFill, LanesMatchOneStepAtATime)
{
    struct Case {
        uint16_t seed;
        size_t length;
    };
    for (Case c : {Case{0, 32768}, Case{1, 64}, Case{65535, 32768}, Case{12345, 65}, Case{7, 1}, Case{9, 0},
                   Case{40000, 32767}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " length " << c.length);
        std::vector<uint8_t> fast(c.length + 1, 0xEE), slow(c.length);
        SlowRandom ref(c.seed);
        for (auto& b : slow) b = uint8_t(ref.next());
        random_seed(c.seed);
        random_bytes(fast.data(), c.length);
        EXPECT_TRUE(std::equal(slow.begin(), slow.end(), fast.begin()));
        EXPECT_EQ(fast[c.length], 0xEE);
        EXPECT_EQ(random_state, ref.state);
    }
}

// A run of transfers as a pass makes them, every 512th reseeding per byte.
TEST(RandomFill, TransfersMatchOneStepAtATimeAcrossBoundaries)
{
    std::vector<uint8_t> fast(32768), slow(32768);
    for (uint16_t seed : {uint16_t(0), uint16_t(4242), uint16_t(65535)}) {
        SlowRandom ref(seed);
        random_seed(seed);
        for (int t = 0; t < 1030; ++t) {
            bool boundary = t % 512 == 0;
            ref.transfer(slow.data(), slow.size(), boundary);
            random_transfer(fast.data(), fast.size(), boundary);
            ASSERT_EQ(fast, slow) << "seed " << seed << " transfer " << t;
            ASSERT_EQ(random_state, ref.state) << "seed " << seed << " transfer " << t;
        }
    }
}

}
