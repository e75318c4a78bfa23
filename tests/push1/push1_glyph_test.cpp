// The Push 1 control-code glyphs: every code's dots against the table of
// the Push 1 display's character set, where the boxes fall, and that no
// box writes outside the display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Fake_App.h"
#include "Push2_Frame.h"
#include "Recording_Output.h"
#include "text/Text_Matrix.h"
#include "host_driver.h"

namespace {

// The character set's glyphs as the Push 1's character table writes them,
// codes 0 to 31: eight rows top to bottom, each one hexadecimal number whose
// bit 4 is the leftmost of its five dots. Read here from that text, apart
// from the code's table, so a mistyped dot shows as a difference.
const char* const GLYPH_TEXT[32] = {
    "00 04 0E 15 04 04 00 00", "00 04 04 15 0E 04 00 00",
    "00 1F 00 1F 00 1F 00 00", "18 18 18 1B 18 18 18 00",
    "03 03 03 1B 03 03 03 00", "1B 1B 1B 1B 1B 1B 1B 00",
    "00 00 00 1B 00 00 00 00", "00 18 1F 11 11 1F 00 00",
    "04 04 04 00 04 04 04 00", "1C 14 1C 00 00 00 00 00",
    "12 00 0C 12 1E 12 12 00", "0E 11 10 11 0E 02 08 00",
    "0A 00 0E 11 11 11 0E 00", "0A 00 11 11 11 11 0F 00",
    "00 0E 11 1E 11 1E 10 10", "08 04 0E 01 0F 11 0F 00",
    "0A 00 0E 01 0F 11 0F 00", "00 0E 10 10 0E 04 08 00",
    "08 04 0E 11 1F 10 0E 00", "02 04 0E 11 1F 10 0E 00",
    "04 0A 0E 11 1F 10 0E 00", "04 0A 00 0C 04 04 04 00",
    "0A 14 00 1C 12 12 12 00", "00 12 00 0C 12 12 0C 00",
    "00 04 00 1F 00 04 00 00", "00 00 0E 13 15 19 0E 00",
    "00 12 00 12 12 12 0E 00", "00 00 10 10 1C 12 1C 00",
    "00 00 00 00 00 00 15 00", "1F 1F 1F 1F 1F 1F 1F 1F",
    "00 04 02 1F 02 04 00 00", "00 04 08 1F 08 04 00 00",
};

uint8_t glyph_row(int code, int row) {
    return uint8_t(std::strtoul(GLYPH_TEXT[code] + 3 * row, nullptr, 16));
}

// Amber as it lies in the buffer: pixel 0x04DF, low byte first.
constexpr uint8_t LIT_0 = 0xDF, LIT_1 = 0x04;
constexpr uint8_t SENTINEL = 0x5A;
constexpr int BOX_W = 10, BOX_H = 32;

bool lit_dot(int code, int x, int y) {
    return (glyph_row(code, y / 4) >> (4 - x / 2)) & 1;
}

}  // namespace

class Push1_Glyph : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Lumadeck>(&master, &out, "Test", "1.0", 0);
        engine->get_instance(0)->mode(Lumadeck::Mode::Push1, false);
    }
    void TearDown() override { engine.reset(); }

    Text_Matrix& p1() { return *engine->get_instance(0)->get_p1_matrix(); }
    bool is_sentinel(int x, int y) const {
        const uint8_t* p = buf.data() + Push2_Frame::offset(x, y);
        return p[0] == SENTINEL && p[1] == SENTINEL;
    }
    // The 10 x 32 box at (x0, y0) holds the glyph, lit and unlit dots alike.
    void expect_glyph(int code, int x0, int y0) {
        for (int y = 0; y < BOX_H; ++y) {
            for (int x = 0; x < BOX_W; ++x) {
                const uint8_t* p = buf.data() + Push2_Frame::offset(x0 + x, y0 + y);
                const bool lit = lit_dot(code, x, y);
                ASSERT_EQ(p[0], lit ? LIT_0 : 0) << "code " << code << " at " << x << "," << y;
                ASSERT_EQ(p[1], lit ? LIT_1 : 0) << "code " << code << " at " << x << "," << y;
            }
        }
    }
    // Pixels changed anywhere in the block, filler included.
    int changed_bytes() const {
        int n = 0;
        for (uint8_t b : buf) n += b != SENTINEL;
        return n;
    }

    Recording_Output out;
    Fake_Master master;
    std::unique_ptr<Lumadeck> engine;
    std::vector<uint8_t> buf = std::vector<uint8_t>(Push2_Frame::BLOCK_BYTES, SENTINEL);
};

TEST_F(Push1_Glyph, EveryCodeShowsItsDots) {
    for (int code = 0; code < 32; ++code) {
        std::fill(buf.begin(), buf.end(), SENTINEL);
        const int col = code % 4, row = code / 8 % 4, index = code % 17;
        ASSERT_TRUE(p1().render_p1_char(buf.data(), col, row, index, static_cast<unsigned char>(code)));
        const int x0 = 239 * col + 12 * index + 11, y0 = 40 * row;
        expect_glyph(code, x0, y0);
        EXPECT_EQ(changed_bytes(), BOX_W * BOX_H * 2) << "code " << code << ": the box and nothing else";
    }
}

// A few glyphs as pictures of their dots ('#' lit), a third reading: the
// arrows, the level bar's full step, the full block, ß and the slashed o.
TEST_F(Push1_Glyph, SomeGlyphsShowTheirPictures) {
    struct Picture {
        int code;
        const char* rows[8];
    };
    const Picture pictures[] = {
        {0, {".....", "..#..", ".###.", "#.#.#", "..#..", "..#..", ".....", "....."}},
        {1, {".....", "..#..", "..#..", "#.#.#", ".###.", "..#..", ".....", "....."}},
        {5, {"##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "....."}},
        {14, {".....", ".###.", "#...#", "####.", "#...#", "####.", "#....", "#...."}},
        {25, {".....", ".....", ".###.", "#..##", "#.#.#", "##..#", ".###.", "....."}},
        {29, {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####"}},
        {30, {".....", "..#..", "...#.", "#####", "...#.", "..#..", ".....", "....."}},
        {31, {".....", "..#..", ".#...", "#####", ".#...", "..#..", ".....", "....."}},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE("code " + std::to_string(p.code));
        std::fill(buf.begin(), buf.end(), SENTINEL);
        ASSERT_TRUE(p1().render_p1_char(buf.data(), 0, 0, 0, static_cast<unsigned char>(p.code)));
        for (int y = 0; y < BOX_H; ++y) {
            for (int x = 0; x < BOX_W; ++x) {
                const uint8_t* px = buf.data() + Push2_Frame::offset(11 + x, y);
                const bool lit = p.rows[y / 4][x / 2] == '#';
                ASSERT_EQ(px[0], lit ? LIT_0 : 0) << x << "," << y;
                ASSERT_EQ(px[1], lit ? LIT_1 : 0) << x << "," << y;
            }
        }
    }
}

TEST_F(Push1_Glyph, BoxesFollowTheBlockAndCharacterPitch) {
    ASSERT_TRUE(p1().render_p1_char(buf.data(), 0, 0, 3, 5));
    expect_glyph(5, 47, 0);
    EXPECT_EQ(out.count("debug", "render p1 char: x: 0, y: 0, index: 3, '5', draw_w: 15, xs: 47"), 1);
    // The last character of the bottom line ends at x 929, y 151.
    ASSERT_TRUE(p1().render_p1_char(buf.data(), 3, 3, 16, 29));
    expect_glyph(29, 920, 120);
    EXPECT_TRUE(is_sentinel(930, 151));
    EXPECT_TRUE(is_sentinel(929, 152));
}

TEST_F(Push1_Glyph, BoxesBeyondTheDisplayAreClipped) {
    struct Case {
        const char* what;
        int col, row, index;
        int written_pixels;  // of the 320 in the box
    } cases[] = {
        {"a block past the right edge", 4, 0, 0, 0},
        {"a character past the right edge", 3, 0, 20, 0},
        {"a box across the right edge", 3, 0, 19, 4 * 32},  // x 956..965: 956..959 on screen
        {"a row below the display", 0, 4, 0, 0},
        {"a whole box", 0, 0, 0, 32 * 10},
        {"a negative column", -1, 0, 0, 0},
        {"a box across the left edge", 0, 0, -1, 9 * 32},
        {"a negative row", 0, -1, 0, 0},
        {"extreme numbers", 2147483647, 2147483647, 2147483647, 0},
        {"extreme negative numbers", -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(buf.begin(), buf.end(), SENTINEL);
        p1().render_p1_char(buf.data(), c.col, c.row, c.index, 29);  // every dot lit
        int written = 0;
        for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
            for (int x = 0; x < Push2_Frame::WIDTH; ++x) written += !is_sentinel(x, y);
        EXPECT_EQ(written, c.written_pixels);
        EXPECT_EQ(changed_bytes(), written * 2) << "nothing outside the display's pixels";
    }
}

TEST_F(Push1_Glyph, ABoxAcrossTheBottomIsCutThere) {
    // Rows 50 pixels apart: row 3 starts at y 150, ten lines above the bottom.
    Text_Matrix tall(engine->get_instance(0), "Tall", false, 4, 4, 1, 231, 49, 2, 1);
    ASSERT_EQ(tall.pitch_y, 50);
    tall.render_p1_char(buf.data(), 0, 3, 0, 29);
    EXPECT_EQ(changed_bytes(), 10 * 10 * 2);
    EXPECT_FALSE(is_sentinel(11, 159));
}

TEST_F(Push1_Glyph, CodesWithoutAGlyphPaintNothing) {
    for (int code : {32, 65, 127, 128, 200, 255}) {
        out.clear();
        EXPECT_FALSE(p1().render_p1_char(buf.data(), 0, 0, 0, static_cast<unsigned char>(code)));
        EXPECT_EQ(out.count("err", "render_p1_char: Invalid code: " + std::to_string(code)), 1);
    }
    EXPECT_EQ(changed_bytes(), 0);
    EXPECT_FALSE(p1().render_p1_char(nullptr, 0, 0, 0, 1));
}

TEST_F(Push1_Glyph, DrawnPush1TextPaintsItsControlCodes) {
    Text_Matrix& m = p1();
    uint8_t* frame = engine->get_instance(0)->get_display_buf(Lumadeck::Mode::Push1, Lumadeck_Instance::CURRENT_BUFFER);
    ASSERT_TRUE(m.draw_text(1, 2, "ab\x05z\x1d", true, false));
    buf.assign(frame, frame + Push2_Frame::BLOCK_BYTES);
    expect_glyph(5, 239 + 12 * 2 + 11, 80);
    expect_glyph(29, 239 + 12 * 4 + 11, 80);
}
