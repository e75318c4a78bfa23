// The stand-in display process's picture: gradient and moving bar, masked.
#include <gtest/gtest.h>

#include <vector>

#include "Share_Test_Support.h"
#include "Test_Picture.h"

namespace {

// The white bar is 16 pixels wide and starts at frame * 4 mod 960: frame 240 gives 0, and frame
// 239 gives 956, where the bar is cut at column 959 and no column follows it.
TEST(TestPicture, GradientFromBlueToRedWithAWhiteBarThatMovesFourPixelsAFrame) {
    Test_Picture picture;
    std::vector<uint8_t> block(BLOCK);
    for (uint64_t frame : {0ull, 1ull, 100ull, 237ull, 239ull, 240ull}) {
        picture.draw(frame, block.data());
        const Pixels p = Pixels::unmasked(block.data());
        const int left = int(frame * 4 % 960);
        for (int y : {0, 77, 159}) {
            EXPECT_EQ(p.at(left, y), 0xFFFF) << frame;
            EXPECT_EQ(p.at(std::min(left + 15, 959), y), 0xFFFF) << frame;
            if (left + 16 < 960) {
                EXPECT_EQ(p.at(left + 16, y), Test_Picture::gradient(left + 16)) << frame;
            }
            if (left > 0) {
                EXPECT_EQ(p.at(left - 1, y), Test_Picture::gradient(left - 1)) << frame;
            }
        }
        // Bytes past 2 * WIDTH in each line are filler equal to WIRE_MASK[i % 4].
        for (int y = 0; y < HEIGHT; ++y)
            for (int i = 2 * WIDTH; i < LINE; ++i)
                ASSERT_EQ(block[size_t(y) * LINE + i], WIRE_MASK[i % 4]) << "filler of line " << y;
    }
    // The gradient runs from 31 << 11 at column 0 to 31 at column 959.
    EXPECT_EQ(Test_Picture::gradient(0), 31 << 11);
    EXPECT_EQ(Test_Picture::gradient(959), 31);
}

}  // namespace
