// Bars drawn from a cell's two caches, and the area fill, pixel for pixel
// with the stand-in rasteriser.
#include <climits>
#include <functional>

#include "Push2_Frame.h"
#include "Text_Test_Fixture.h"

namespace {

constexpr uint16_t WHITE = 0xFFFF, BLUE = 0x00F8, RED = 0x1F00, GREEN = 0xE007;
constexpr uint16_t ERASE_0_2_0_4_0_2 = 0x2633;  // R 6, G 25, B 6
constexpr int CELL_W = 100;
// ink_column(24) is 98, which text_pixel uses as its cutoff, so columns 96 to 99 always show the
// background.
constexpr int TEXT_CHARS = 24;  // ink up to column 95

}  // namespace

// A 100-pixel cell at (0, 0), 21 pixels tall (one row on 160 pixels takes
// one leftover pixel), blue, with red text over most of its width, drawn
// with both passes so that both caches hold a picture.
class Text_Bar : public Text_Test {
public:
    void SetUp() override {
        Text_Test::SetUp();
        // Turns on the second pass that fills the overlay cache, which the unfilled picture is
        // read from.
        engine->features.has_view = true;
        m = make_matrix(1, 1, CELL_W, 20);
        cell = m->get_cell(0, 0);
        // The helpers below assume 21 rows, through is_ink(c, r, 21).
        ASSERT_EQ(cell->h, 21);
        cell->bg[2] = 1.0f;
        cell->auto_fg = false;
        // With auto_fg off, the text keeps only its red, from the default white, so ink pixels
        // read RED over BLUE.
        cell->fg[1] = cell->fg[2] = 0.0f;
        set_text(*m, 0, 0, std::string(TEXT_CHARS, 'A'));
        // refresh returns the number of cells it drew, here the single dirty one.
        ASSERT_EQ(m->refresh(false, false, "test"), 1);
    }
    bool text_pixel(int c, int r) const {
        return has_text && c < raster.ink_column(TEXT_CHARS) && raster.is_ink(c, r, 21);
    }
    uint16_t normal(int c, int r) const { return text_pixel(c, r) ? RED : bg; }
    // Text pixels come from the overlay cache in white; the rest is the erase colour or black.
    uint16_t unfilled(int c, int r) const {
        if (text_pixel(c, r)) return WHITE;
        // Outside the text the overlay cache holds zero. Only use_erase makes the unfilled part
        // coloured.
        return cell->use_erase ? erase : 0;
    }

    // A shift moves the expected rows onto frame row r + shift, and rows off the display are
    // skipped. A failed ASSERT leaves the helper at the first wrong pixel.
    void expect_picture(const std::function<uint16_t(int, int)>& want, int shift = 0) {
        for (int r = 0; r < cell->h; ++r) {
            const int y = r + shift;
            if (y < 0 || y >= Push2_Frame::HEIGHT) continue;
            for (int c = 0; c < CELL_W; ++c) ASSERT_EQ(value_at(c, y), want(c, r)) << "column " << c << " row " << r;
        }
    }

    std::unique_ptr<Text_Matrix> m;
    Text_Cell* cell = nullptr;
    bool has_text = true;
    uint16_t bg = BLUE;
    uint16_t erase = 0;
};

TEST_F(Text_Bar, FullWidthBarsShowTheNormalPictureUpToTheValue) {
    // Going from 100 down to 0 and back up to 37 checks that each render repaints both parts. For
    // 37, columns 0 to 36 are normal and 37 to 99 are unfilled.
    for (int v : {100, 50, 0, 37}) {
        cell->v = v;
        m->render(*cell);
        expect_picture([&](int c, int r) { return c < v ? normal(c, r) : unfilled(c, r); });
    }
}

// Range 20..80 is 60 pixels wide, and v 50 fills 30 of them: columns 21 to 50 are normal and 51 to
// 78 are unfilled. Columns 20 and 79 and the top and bottom rows from 20 to 80 form a white frame.
// Outside the range, the normal picture stays.
TEST_F(Text_Bar, TheRangedBarOfThe20To80Case) {
    cell->v = 50;
    cell->range_start = 20;
    cell->range_end = 80;
    m->render(*cell);
    expect_picture([&](int c, int r) -> uint16_t {
        const bool frame_row = r == 0 || r == cell->h - 1;
        if (c == 20 || c == 79) return WHITE;
        if (frame_row && c >= 20 && c <= 80) return WHITE;
        if (c >= 51 && c <= 78) return unfilled(c, r);
        return normal(c, r);
    });
    // The render logs its numbers once, as an info line.
    EXPECT_EQ(out.count("info", "start: 20, end: 80, vis_pce: 50, w: 60, visible: 30"), 1);
}

// On cyan (bytes E0 FF) a text colour can share one of the background's
// bytes: white shares FF, a dark green E0. Its pixels are still text and
// show white in the unfilled part.
TEST_F(Text_Bar, TextSharingAByteWithTheBackgroundStaysInTheUnfilledPart) {
    struct Colour {
        const char* name;
        float red, green, blue;
    };
    const Colour colours[] = {{"white", 1.0f, 1.0f, 1.0f}, {"green 7 of 63", 0.0f, 7.5f / 63.0f, 0.0f}};
    // bg[2] is already 1 from SetUp, so the background becomes cyan.
    cell->bg[1] = 1.0f;
    for (const Colour& colour : colours) {
        SCOPED_TRACE(colour.name);
        cell->fg[0] = colour.red, cell->fg[1] = colour.green, cell->fg[2] = colour.blue;
        // Marking the cell dirty and refreshing redraws both caches in the new text colour before
        // v = 0 shows the whole cell unfilled.
        cell->dirty = true;
        m->refresh(false, false, "test");
        cell->v = 0;
        m->render(*cell);
        expect_picture([&](int c, int r) { return unfilled(c, r); });
    }
}

TEST_F(Text_Bar, UseEraseColoursTheUnfilledBackground) {
    cell->use_erase = true;
    cell->erase[0] = 0.2f, cell->erase[1] = 0.4f, cell->erase[2] = 0.2f;
    erase = ERASE_0_2_0_4_0_2;
    cell->v = 30;
    m->render(*cell);
    // Columns 0 to 29 are filled, and the other 70 columns show the erase colour with the white
    // text.
    expect_picture([&](int c, int r) { return c < 30 ? normal(c, r) : unfilled(c, r); });
}

TEST_F(Text_Bar, AnOverlayInForceIsTheEraseColourToo) {
    cell->use_erase = true;
    cell->overlay[1] = 1.0f, cell->overlay[3] = 1.0f;
    cell->dirty = true;
    m->refresh(false, false, "test");
    bg = GREEN;
    // The overlay replaces both the background and the erase colour, so the default erase colour
    // never shows.
    erase = GREEN;
    cell->v = 60;
    m->render(*cell);
    expect_picture([&](int c, int r) { return c < 60 ? normal(c, r) : unfilled(c, r); });
}

TEST_F(Text_Bar, EmptyTextShowsNoTextPixels) {
    set_text(*m, 0, 0, "");
    m->refresh(false, false, "test");
    // With no text pixels, the filled part is all BLUE and the unfilled part all 0.
    has_text = false;
    cell->v = 50;
    m->render(*cell);
    expect_picture([&](int c, int r) { return c < 50 ? normal(c, r) : unfilled(c, r); });
}

TEST_F(Text_Bar, NegativeAdjustMovesTheBarUpAndDropsRowsAboveTheDisplay) {
    cell->v = 50;
    cell->adjust = -5;
    // Clearing first means the single "-5" line can only come from this render.
    out.clear();
    m->render(*cell);
    for (int y = 0; y < cell->h; ++y) {
        for (int c = 0; c < CELL_W; ++c) {
            const int r = y + 5;
            // Frame row y shows cell row y + 5, for y up to 15. Frame rows 16 to 20 keep the
            // normal picture that refresh drew. Cell rows 0 to 4 would land above row 0 and are
            // dropped.
            const uint16_t want = r < cell->h ? (c < 50 ? normal(c, r) : unfilled(c, r)) : normal(c, y);
            ASSERT_EQ(value_at(c, y), want) << c << "," << y;
        }
    }
    int adjust_lines = 0;
    for (const std::string& line : out.at("info")) adjust_lines += line == "-5";
    EXPECT_EQ(adjust_lines, 1);
}

TEST_F(Text_Bar, WithoutTheOverlayPassTheUnfilledPartIsTheEraseColourAlone) {
    // Turned off before making the matrix, so its cell gets no overlay pass.
    engine->features.has_view = false;
    auto plain = make_matrix(1, 1, CELL_W, 20, 2);
    Text_Cell& c = *plain->get_cell(0, 0);
    c.bg[2] = 1.0f;
    c.use_erase = true;
    c.erase[0] = 0.2f, c.erase[1] = 0.4f, c.erase[2] = 0.2f;
    set_text(*plain, 0, 0, std::string(TEXT_CHARS, 'A'));
    plain->refresh(false, false, "test");
    c.v = 0;
    plain->render(c);
    // With v at 0 the whole cell is unfilled, and even the text pixels show the erase colour.
    expect_picture([](int, int) { return ERASE_0_2_0_4_0_2; });
}

TEST_F(Text_Bar, ACellThatWasNeverDrawnGetsNoBar) {
    auto other = make_matrix(1, 1, CELL_W, 20, 2);
    uint8_t* buf = frame();
    // Filling with 0x77 shows any byte the render writes.
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    Text_Cell& fresh = *other->get_cell(0, 0);
    // This cell was never refreshed, so it has no picture, and both corners of the cell keep the
    // fill.
    fresh.v = 10;
    other->render(fresh);
    EXPECT_EQ(value_at(0, 0), 0x7777);
    EXPECT_EQ(value_at(99, 20), 0x7777);
}

TEST_F(Text_Bar, ExtremeValuesStayInsideTheCell) {
    struct Case {
        int v, start, end;
        std::function<uint16_t(Text_Bar&, int, int)> want;
    } cases[] = {
        {INT_MAX, -1, -1, [](Text_Bar& t, int c, int r) { return t.normal(c, r); }},
        {INT_MIN, -1, -1, [](Text_Bar& t, int c, int r) { return t.unfilled(c, r); }},
        {1000, 0, 50, [](Text_Bar& t, int c, int r) -> uint16_t {
             const bool frame_row = r == 0 || r == t.cell->h - 1;
             return c == 0 || c == 49 || (frame_row && c <= 50) ? WHITE : t.normal(c, r);
         }},
        {50, INT_MIN, INT_MAX, nullptr},
        {INT_MAX, INT_MAX, INT_MIN, nullptr},
    };
    uint8_t* buf = frame();
    for (const Case& k : cases) {
        // The fill is renewed for each case, so the bounds checks see only this render's writes.
        std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
        cell->v = k.v, cell->range_start = k.start, cell->range_end = k.end;
        m->render(*cell);
        if (k.want) expect_picture([&](int c, int r) { return k.want(*this, c, r); });
        EXPECT_EQ(value_at(CELL_W, 5), 0x7777) << "nothing right of the cell";
        EXPECT_EQ(value_at(5, cell->h), 0x7777) << "nothing below the cell";
    }
}

TEST_F(Text_Bar, ACacheSmallerThanItsCellIsReadWithinItsOwnSize) {
    // A 40 by 10 cache, marked filled but all zero, and no overlay cache.
    cell->render_buf = std::make_unique<Pixel_Cache>(40, 10);
    cell->render_buf->mark_filled();
    cell->overlay_buf.reset();
    uint8_t* buf = frame();
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    cell->v = 50;
    m->render(*cell);
    EXPECT_EQ(value_at(0, 0), 0);        // the cache's zero picture
    EXPECT_EQ(value_at(39, 9), 0);
    EXPECT_EQ(value_at(40, 0), 0x7777);  // past the cache's width
    EXPECT_EQ(value_at(0, 10), 0x7777);  // past its height
}

class Text_Fill : public Text_Test {};

TEST_F(Text_Fill, FillsTheAreaOnTheDisplayOnly) {
    auto m = make_matrix(1, 1, 0, 0);
    // These arguments place the area so that (900, 150) is its first pixel and (959, 159) its
    // last. The pixels checked just left of it and just above it must keep the fill.
    m->set_dims(-1, -1, -1, -1, 900, 150, 960, 160, -1, -1, false);
    uint8_t* buf = frame();
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    m->fill(0xFFFF);
    EXPECT_EQ(value_at(899, 150), 0x7777);
    EXPECT_EQ(value_at(900, 149), 0x7777);
    EXPECT_EQ(value_at(900, 150), 0xFFFF);
    EXPECT_EQ(value_at(959, 159), 0xFFFF);
    EXPECT_EQ(buf[Push2_Frame::offset(959, 159) + 2], 0x77) << "filler bytes stay";
}

TEST_F(Text_Fill, ValuesKeepTheirLow16Bits) {
    auto m = make_matrix(1, 1, 0, 0);
    struct Case {
        int32_t value;
        uint16_t want;
    } cases[] = {{0x12345, 0x2345}, {-1, 0xFFFF}, {0xF800, 0xF800}, {INT_MIN, 0}};
    for (const Case& k : cases) {
        m->fill(k.value);
        EXPECT_EQ(value_at(0, 0), k.want) << k.value;
        // The first byte of the frame holds the high byte of the value.
        EXPECT_EQ(frame()[0], k.want >> 8);
    }
}

TEST_F(Text_Fill, AnAreaFarOffTheDisplayWritesNothing) {
    auto m = make_matrix(1, 1, 0, 0);
    // x_offs + total_w is past INT_MAX here. The area starts beyond the display, so nothing is
    // written.
    m->x_offs = INT_MAX - 5;
    m->total_w = INT_MAX;
    m->total_h = INT_MAX;
    uint8_t* buf = frame();
    std::fill(buf, buf + Push2_Frame::BLOCK_BYTES, 0x77);
    m->fill(0);
    EXPECT_EQ(value_at(959, 0), 0x7777);
    // An area starting left of the display still covers it, up to its last pixel.
    m->x_offs = -1000;
    m->fill(0);
    EXPECT_EQ(value_at(959, 159), 0);
}
