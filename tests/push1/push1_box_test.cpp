// Push 1 lines of letters and control codes drawn with FreeType: character
// i of a block sits on glyph box i (x = 239 × block + 12 × i + 11, 10
// pixels wide), whether a letter or a glyph stands there, so a glyph never
// lands on a letter and a letter next to a glyph keeps all its ink. A
// letter's ink may reach a pixel into the gap on either side of its box (a
// monospaced letter fills its 12-pixel advance), never further. Lines at the
// start, middle and end of a block, in every block, on the top and bottom
// lines, full and half width.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fake_App.h"
#include "Push2_Frame.h"
#include "Recording_Output.h"
#include "Sysex_Lists.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "host_driver.h"
#include "text/Text_Matrix.h"

namespace {

constexpr int BLOCK_PITCH = 239, CHAR_PITCH = 12, FIRST_BOX_X = 11, BOX_W = 10, LINE_PITCH = 40, BLOCK_CHARS = 17;
constexpr int BLOCK_W = 231;  // the drawn width of a full-width block; half of it at half width

// One block of a line: 17 characters or fewer, codes below 32 as glyphs.
struct Line {
    const char* what;
    int block, row;
    bool wide;
    std::string chars;
};

// A picture of some columns of a line's rows.
using Area = std::vector<uint16_t>;

}  // namespace

class Push1_Box : public ::testing::Test {
protected:
    void SetUp() override {
        host_set_text_rasteriser(nullptr, nullptr);
        engine = std::make_unique<Lumadeck>(&master, &out, "Boxes", "1.0", 0);
        inst().mode(Lumadeck::Mode::Push1, false);
    }
    void TearDown() override { engine.reset(); }

    Lumadeck_Instance& inst() { return *engine->get_instance(0); }
    Text_Matrix& p1() { return *inst().get_p1_matrix(); }
    const uint8_t* frame() {
        return inst().get_display_buf(Lumadeck::Mode::Push1, Lumadeck_Instance::CURRENT_BUFFER);
    }
    uint16_t value_at(int x, int y) {
        const uint8_t* p = frame() + Push2_Frame::offset(x, y);
        return uint16_t(p[0] << 8 | p[1]);
    }

    // Full width through display sysex, half width as the line pairs and
    // cell triples draw a cell.
    void draw(const Line& l, const std::string& chars) {
        if (l.wide) {
            std::string line(size_t(BLOCK_CHARS) * size_t(l.block), ' ');
            line += chars;
            ASSERT_TRUE(inst().sysex(byte_list(write_bytes(24 + l.row, line))));
        } else {
            ASSERT_TRUE(p1().draw_text(l.block, l.row, chars.c_str(), false, false));
        }
    }
    static int block_x(const Line& l) { return l.wide ? BLOCK_PITCH * l.block : BLOCK_PITCH * l.block / 2; }
    static int block_end(const Line& l) { return block_x(l) + (l.wide ? BLOCK_W : BLOCK_W / 2); }
    static int box_x(const Line& l, int i) { return block_x(l) + CHAR_PITCH * i + FIRST_BOX_X; }
    // The box of character i and the half of each gap beside it.
    static int slot_x(const Line& l, int i) { return box_x(l, i) - (CHAR_PITCH - BOX_W) / 2; }

    // The line's rows over columns x0 to x1 - 1.
    Area area(const Line& l, int x0, int x1) {
        Area a;
        for (int y = LINE_PITCH * l.row; y < LINE_PITCH * (l.row + 1); ++y)
            for (int x = x0; x < x1; ++x) a.push_back(value_at(x, y));
        return a;
    }
    static bool inked(const Area& a) {
        for (uint16_t v : a)
            if (v) return true;
        return false;
    }

    Recording_Output out;
    Fake_Master master;
    std::unique_ptr<Lumadeck> engine;
};

TEST_F(Push1_Box, EveryCharacterSitsInItsGlyphBox) {
    const std::vector<Line> lines = {
        {"a glyph between words at the start of a block", 0, 0, true, "Track\x1ENext"},
        {"a glyph before a number", 1, 3, true, "Volume\x01 50"},
        {"letters between full-block glyphs", 1, 1, true, "A\x1D" "B\x1D" "C\x1D" "D\x1D" "E\x1DW\x1DM\x1D" "g\x1Dj"},
        {"a level bar after text, in the middle", 2, 2, true, "  Lvl\x05\x05\x05\x06\x06 ok"},
        {"glyphs at the end of the last block", 3, 0, true, "          Tm\x1DQ\x1E@\x1F"},
        {"letters to the end of the last block", 3, 3, true, "0123456789ABCDEFG"},
        {"half width, glyphs between letters", 0, 0, false, "Ab\x1D" "cd\x1E" "W"},
        {"half width, bottom line", 0, 3, false, "x\x1DMm\x02"},
        {"half width, the last cell", 7, 3, false, "WXYZ01234"},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.what);
        for (int i = 0; i < int(l.chars.size()); ++i) {
            const unsigned char c = static_cast<unsigned char>(l.chars[size_t(i)]);
            if (c <= ' ') continue;
            SCOPED_TRACE("character " + std::to_string(i) + " '" + std::string(1, char(c)) + "'");
            // Alone in its block, the letter's ink lies in its box.
            std::string alone(size_t(i), ' ');
            alone += char(c);
            draw(l, alone);
            EXPECT_TRUE(inked(area(l, box_x(l, i), box_x(l, i) + BOX_W))) << "no ink in its box";
            EXPECT_FALSE(inked(area(l, block_x(l), slot_x(l, i)))) << "ink left of its box";
            EXPECT_FALSE(inked(area(l, slot_x(l, i + 1), block_end(l)))) << "ink right of its box";
            // Among the others and the glyphs, it shows the same.
            const Area own = area(l, slot_x(l, i), slot_x(l, i + 1));
            draw(l, l.chars);
            EXPECT_TRUE(area(l, slot_x(l, i), slot_x(l, i + 1)) == own) << "its ink changed in the line";
        }
    }
}
