// Copying a rectangle of the screen, as both platforms do it: pixels of
// blue, green and red from the top row down, a block of the size the
// platform reports, a kept block filled again, and nothing for a zero size.
#include "Screen_Test.h"

#include <string>

#include "platform/Util.h"

namespace {

TEST_F(Screen_Test, AWindowOfKnownColourFillsTheBlock) {
    paint(100, 96, 192, 32, 0x123456);
    Captured c = capture_showing(100, 96, 192, 32, 0x123456);
    ASSERT_TRUE(c.pixels);
    int w = 0, h = 0;
    block_size(192, 32, &w, &h);
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.h, h);
    EXPECT_TRUE(c.all(0x123456));
}

// Two windows, one above the other: the block's first rows are the upper one.
TEST_F(Screen_Test, RowsComeFromTheTopDown) {
    constexpr uint32_t UPPER = 0xFF0000, LOWER = 0x0000FF;
    paint(100, 100, 192, 16, UPPER);
    paint(100, 116, 192, 16, LOWER);
    Captured c = capture_showing(100, 100, 192, 32, LOWER);  // the middle row is the lower window's first
    ASSERT_TRUE(c.pixels);
    for (int row = 0; row < c.h; ++row) {
        ASSERT_EQ(c.rgb_at(c.w / 2, row), row < c.h / 2 ? UPPER : LOWER) << "row " << row;
    }
}

TEST_F(Screen_Test, SizesOnReturnAreThoseOfTheBlock) {
    const int sizes[][2] = {{960, 160}, {16, 16}, {1280, 1024}, {1000, 100}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        Captured c = capture(0, 0, s[0], s[1]);
        int w = 0, h = 0;
        block_size(s[0], s[1], &w, &h);
        ASSERT_TRUE(c.pixels);
        EXPECT_EQ(c.w, w);
        EXPECT_EQ(c.h, h);
    }
}

// A block kept from one capture to the next, large enough, is filled again
// and shows the screen of its own time, wholly.
TEST_F(Screen_Test, AKeptBlockIsFilledAgain) {
    const uint32_t colours[] = {0x204060, 0x604020};
    int w = 0, h = 0;
    block_size(192, 32, &w, &h);
    const size_t capacity = size_t(w) * size_t(h) * 4;
    Captured kept = capture(100, 100, 192, 32);
    ASSERT_TRUE(kept.pixels);
    for (uint32_t colour : colours) {
        SCOPED_TRACE(colour);
        paint(100, 100, 192, 32, colour);
        bool shown = false;
        for (int i = 0; i < ATTEMPTS && !shown; ++i) {
            uint8_t* block = kept.pixels.release();
            kept.w = 192;
            kept.h = 32;
            kept.pixels.reset(Util::capture_screen(100, 100, &kept.w, &kept.h, block, capacity));
            ASSERT_EQ(kept.pixels.get(), block);
            shown = kept.rgb_at(kept.w / 2, kept.h / 2) == colour;
            if (!shown) settle();
        }
        EXPECT_TRUE(kept.all(colour));
    }
}

TEST_F(Screen_Test, ZeroSizeGivesNullAndKeepsTheSizes) {
    const int sizes[][2] = {{0, 160}, {960, 0}, {0, 0}};
    for (const auto& s : sizes) {
        Captured c = capture(0, 0, s[0], s[1]);
        EXPECT_FALSE(c.pixels) << s[0] << "x" << s[1];
        EXPECT_EQ(c.w, s[0]);
        EXPECT_EQ(c.h, s[1]);
    }
}

TEST_F(Screen_Test, MissingSizePointersGiveNothing) {
    int w = 960;
    EXPECT_EQ(Util::capture_screen(0, 0, &w, nullptr), nullptr);
    EXPECT_EQ(Util::capture_screen(0, 0, nullptr, &w), nullptr);
    EXPECT_EQ(w, 960);
}

}  // namespace
