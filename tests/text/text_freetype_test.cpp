// A refresh with the host's real text rasteriser: every cell is painted in
// its own rectangle, in its background colour, with ink only where there
// is text, and nothing outside the cells is touched.
#include <map>

#include "Push2_Frame.h"
#include "Text_Test_Fixture.h"

namespace {

// The whole frame is filled with this byte before the refresh, so any pixel still reading it on
// both bytes was never written.
constexpr uint8_t SENTINEL = 0x5A;

// Only the red, green and blue of the background are set; the cell's alpha stays as it was.
struct Look {
    const char* text;
    float bg[3];
};

// Components of 0, 0.2, 0.4 and 1 pack the same whichever way the
// rasteriser rounds them to bytes.
const Look LOOKS[] = {
    {"Kick", {0, 0, 0}}, {"", {1, 0, 0}},         {"Snare 2", {0, 0, 1}}, {"", {0.2f, 0.4f, 0.2f}},
    {"HH", {1, 1, 1}},   {"Bass", {0.2f, 0.4f, 0.2f}}, {"", {0, 0, 0}}, {"Lead", {0, 1, 0}},
};

}  // namespace

class Text_FreeType : public Text_Test {
protected:
    // Same fixture, but with the FreeType ink instead of the default one.
    Text_FreeType() : Text_Test(Text_Ink::FreeType) {}
};

TEST_F(Text_FreeType, ARefreshPaintsEachCellAndNothingElse) {
    Text_Matrix& m = main_matrix();
    for (int r = 0; r < m.cells_y; ++r) {
        for (int c = 0; c < m.cells_x; ++c) {
            // Each row shifts the looks by 3, so columns do not repeat one look: cell 1,2 takes (6
            // + 1) % 8 = 7, "Lead" on green.
            const Look& look = LOOKS[(r * 3 + c) % 8];
            Text_Cell& cell = *m.get_cell(c, r);
            cell.size = 15;
            std::copy(look.bg, look.bg + 3, cell.bg);
            set_text(m, c, r, look.text);
        }
    }
    uint8_t* buf = frame();
    // The fill covers the whole block, the filler bytes after each line's pixels included.
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, SENTINEL);
    // Every cell of the 8 x 6 main matrix was set, so all 48 are painted.
    ASSERT_EQ(m.refresh(false, false, "freetype"), 48);

    // Marks each display pixel that lies in some cell, so the pixels in the gaps can be checked
    // afterwards.
    std::vector<bool> in_cell(size_t(Push2_Frame::WIDTH) * Push2_Frame::HEIGHT, false);
    for (int r = 0; r < m.cells_y; ++r) {
        for (int c = 0; c < m.cells_x; ++c) {
            const Text_Cell& cell = *m.get_cell(c, r);
            // The background packed as the frame holds it, to compare with value_at.
            const uint16_t bg = uint16_t(Text_Matrix::get_colour(cell.bg, 1.0f, false));
            std::map<uint16_t, int> counts;
            for (int y = cell.y; y < cell.y + cell.h; ++y) {
                for (int x = cell.x; x < cell.x + cell.w; ++x) {
                    in_cell[size_t(y) * Push2_Frame::WIDTH + x] = true;
                    ++counts[value_at(x, y)];
                }
            }
            const int area = cell.w * cell.h;
            // Any pixel that is not exactly the background counts as ink, the blended edges of the
            // glyphs included.
            const int ink = area - counts[bg];
            if (cell.text.empty()) {
                EXPECT_EQ(ink, 0) << "cell " << c << "," << r << " has no text";
            } else {
                // Short text covers less than half of its cell and leaves more than 20 pixels of
                // ink.
                EXPECT_GT(counts[bg], area / 2) << "cell " << c << "," << r << " shows its background";
                EXPECT_GT(ink, 20) << "cell " << c << "," << r << " shows its text '" << cell.text << "'";
                // The bottom-right corner is background, so the paint reaches the cell's last
                // pixel without the text covering it.
                EXPECT_EQ(value_at(cell.x + cell.w - 1, cell.y + cell.h - 1), bg) << "cell " << c << "," << r;
            }
        }
    }
    // Pixels in no cell must still hold the sentinel on both bytes.
    int touched_outside = 0;
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x)
            if (!in_cell[size_t(y) * Push2_Frame::WIDTH + x] && value_at(x, y) != (SENTINEL << 8 | SENTINEL))
                ++touched_outside;
    EXPECT_EQ(touched_outside, 0);
    // The bytes from PIXEL_BYTES to LINE_BYTES are filler after each line's pixels; the refresh
    // must leave them alone.
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int i = Push2_Frame::PIXEL_BYTES; i < Push2_Frame::LINE_BYTES; ++i)
            ASSERT_EQ(buf[size_t(y) * Push2_Frame::LINE_BYTES + i], SENTINEL) << "filler of line " << y;
}

TEST_F(Text_FreeType, TextOnBlackIsWhiteAndOnWhiteIsBlack) {
    Text_Matrix& m = main_matrix();
    Text_Cell& dark = *m.get_cell(0, 0);
    Text_Cell& light = *m.get_cell(1, 0);
    std::fill(light.bg, light.bg + 3, 1.0f);
    set_text(m, 0, 0, "WWW");
    set_text(m, 1, 0, "WWW");
    m.refresh(false, false, "freetype");
    int white_on_dark = 0, black_on_light = 0;
    // Both cells are in row 0 of the main matrix and share width and height, so one loop walks
    // both.
    for (int y = 0; y < dark.h; ++y) {
        for (int x = 0; x < dark.w; ++x) {
            white_on_dark += value_at(dark.x + x, dark.y + y) == 0xFFFF;
            black_on_light += value_at(light.x + x, light.y + y) == 0x0000;
        }
    }
    EXPECT_GT(white_on_dark, 20);
    EXPECT_GT(black_on_light, 20);
}
