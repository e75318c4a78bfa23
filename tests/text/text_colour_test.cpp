// Colour values: the display pixel with its bytes swapped, alpha as a blend
// toward black, components clamped.
#include <limits>

#include "text/Text_Matrix.h"

#include <gtest/gtest.h>

TEST(Text_Colour, ComponentsToColourValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float r, g, b, a;
        bool grey;
        int32_t value;
    } cases[] = {
        {1, 1, 1, 1, false, 0xFFFF},
        {1, 0, 0, 1, false, 0x1F00},
        {0, 1, 0, 1, false, 0xE007},
        {0, 0, 1, 1, false, 0x00F8},
        {1, 1, 1, 0.5f, false, 0xEF7B},
        {0, 0, 0, 1, false, 0x0000},
        {1, 1, 1, 0, false, 0x0000},
        // grey: 0.299 of red alone -> R 9, G 18, B 9
        {1, 0, 0, 1, true, (9 << 8) | (9 << 3) | ((18 & 7) << 13) | ((18 >> 3) & 7)},
        {1, 1, 1, 1, true, 0xFFFF},
        // out of range and NaN clamp to 0..1
        {2, -1, 5, 1, false, 0x1FF8},
        {1, 1, 1, 7, false, 0xFFFF},
        {nan, 1, 0, 1, false, 0xE007},
        {1, 1, 1, -1, false, 0x0000},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Text_Matrix::get_colour(k.r, k.g, k.b, k.a, k.grey), k.value)
            << k.r << " " << k.g << " " << k.b << " " << k.a << " grey " << k.grey;
        const float rgb[3] = {k.r, k.g, k.b};
        EXPECT_EQ(Text_Matrix::get_colour(rgb, k.a, k.grey), k.value);
    }
}

TEST(Text_Colour, HexToComponents) {
    struct Case {
        int32_t hex;
        float r, g, b;
    } cases[] = {
        {0x336699, 0.2f, 0.4f, 0.6f},
        {0xFF0000, 1.0f, 0.0f, 0.0f},
        {0x000000, 0.0f, 0.0f, 0.0f},
        {0x7F00FF80, 0.0f, 1.0f, 128 / 255.0f},  // bits above 0xFFFFFF play no part
    };
    for (const Case& k : cases) {
        float rgb[3] = {-1, -1, -1};
        Text_Matrix::get_colour(k.hex, rgb);
        EXPECT_FLOAT_EQ(rgb[0], k.r) << std::hex << k.hex;
        EXPECT_FLOAT_EQ(rgb[1], k.g) << std::hex << k.hex;
        EXPECT_FLOAT_EQ(rgb[2], k.b) << std::hex << k.hex;
    }
}
