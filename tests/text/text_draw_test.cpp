// Rasterising cells and the refresh that draws the dirty ones, with the
// stand-in rasteriser.
#include "Text_Test_Fixture.h"
#include "host_driver.h"

namespace {

constexpr uint16_t WHITE = 0xFFFF, BLUE = 0x00F8, RED = 0x1F00, GREEN = 0xE007;

uint16_t cached(const Pixel_Cache& cache, int c, int r) {
    const uint8_t* p = cache.pixel(c, r);
    // The first byte is the high byte, as value_at reads the frame.
    return uint16_t(p[0] << 8 | p[1]);
}

// The stand-in's row marker as a colour value.
uint16_t marker(int canvas_row) {
    // Row 40 gives (8 << 8) | 8 = 0x0808.
    return uint16_t((canvas_row % 32) << 8 | ((canvas_row / 32) * 8));
}

void set_rgb(float* c, float r, float g, float b) {
    c[0] = r, c[1] = g, c[2] = b;
}

}  // namespace

class Text_Draw : public Text_Test {};

TEST_F(Text_Draw, RefreshDrawsDirtyCellsIntoFrameAndCache) {
    Text_Matrix& m = main_matrix();
    Text_Cell& cell = *m.get_cell(1, 0);
    set_rgb(cell.bg, 0, 0, 1);
    // The auto colour is white on dark blue. "AB" inks columns 2, 3, 6 and 7, in rows 1 to 24 of
    // the 26-row cell.
    set_text(m, 1, 0, "AB");
    EXPECT_EQ(m.refresh(false, false, "test"), 1);
    EXPECT_FALSE(cell.dirty);
    EXPECT_TRUE(m.update_display);
    EXPECT_EQ(raster.text, "AB");
    ASSERT_NE(cell.render_buf, nullptr);
    EXPECT_TRUE(cell.render_buf->is_filled());
    for (int r = 0; r < cell.h; ++r) {
        for (int c = 0; c < cell.w; ++c) {
            const uint16_t want = raster.is_ink(c, r, 26) && c < 8 ? WHITE : BLUE;
            ASSERT_EQ(value_at(cell.x + c, cell.y + r), want) << c << "," << r;
            ASSERT_EQ(cached(*cell.render_buf, c, r), want) << c << "," << r;
        }
    }
    // Pixels between cells are never drawn and stay 0.
    EXPECT_EQ(value_at(cell.x - 1, 5), 0);  // the gap before the cell
    // Nothing is dirty any more, so the second refresh draws no cell.
    EXPECT_EQ(m.refresh(false, false, "again"), 0);
}

TEST_F(Text_Draw, EmptyTextPaintsTheBackgroundWithoutRasterising) {
    Text_Matrix& m = main_matrix();
    Text_Cell& cell = *m.get_cell(2, 4);
    set_rgb(cell.bg, 1, 0, 0);
    cell.dirty = true;
    EXPECT_EQ(m.refresh(false, false, "test"), 1);
    // With empty text the rasteriser is never called, yet the frame and cache are both painted
    // RED.
    EXPECT_EQ(raster.calls, 0);
    for (int r = 0; r < cell.h; ++r)
        for (int c = 0; c < cell.w; ++c) ASSERT_EQ(value_at(cell.x + c, cell.y + r), RED);
    EXPECT_EQ(cached(*cell.render_buf, cell.w - 1, cell.h - 1), RED);
}

TEST_F(Text_Draw, AnOverlayInForceTakesThePlaceOfTheBackground) {
    Text_Matrix& m = main_matrix();
    Text_Cell& cell = *m.get_cell(0, 0);
    set_rgb(cell.bg, 1, 0, 0);
    cell.overlay[1] = 1.0f, cell.overlay[3] = 1.0f;
    set_text(m, 0, 0, "X");
    m.refresh(false, false, "test");
    EXPECT_EQ(value_at(cell.x + 10, cell.y + 10), GREEN);
    // The auto text colour is chosen against the overlay, not the red background.
    EXPECT_EQ(raster.color[0], 0.0f);  // green is bright: black text
}

TEST_F(Text_Draw, TextColourFollowsTheBackgroundUnlessAutoIsOff) {
    struct Case {
        const char* what;
        float bg[3];
        bool auto_fg;
        float ink;  // red of the colour sent
    } cases[] = {
        {"dark background", {0, 0, 0}, true, 1.0f},
        {"light background", {1, 1, 1}, true, 0.0f},
        {"blue is dark", {0, 0, 1}, true, 1.0f},
        {"own colour", {1, 1, 1}, false, 0.3f},
    };
    Text_Matrix& m = main_matrix();
    for (const Case& k : cases) {
        Text_Cell& cell = *m.get_cell(0, 0);
        set_rgb(cell.bg, k.bg[0], k.bg[1], k.bg[2]);
        set_rgb(cell.fg, 0.3f, 0.3f, 0.3f);
        cell.auto_fg = k.auto_fg;
        ASSERT_TRUE(m.draw_text(0, 0, "T", false, false)) << k.what;
        EXPECT_FLOAT_EQ(raster.color[0], k.ink) << k.what;
        // The last argument asks for the overlay pass, which ignores both auto_fg and fg.
        ASSERT_TRUE(m.draw_text(0, 0, "T", false, true)) << k.what;
        EXPECT_FLOAT_EQ(raster.color[0], 1.0f) << k.what << ": the overlay pass is white";
    }
}

// The host's text objects keep what they were last given: each cell is
// still drawn with its own size, alignment, colours and font, whatever the
// cell drawn before it had.
TEST_F(Text_Draw, EachCellIsDrawnWithItsOwnLookWhateverCameBefore) {
    struct Look {
        int size, align;
        float ink, bg;
        const char* font;
    } looks[] = {
        {12, 0, 0.2f, 0.0f, "Arial"},
        {20, 2, 0.6f, 1.0f, "Arial"},
        {12, 1, 0.2f, 0.0f, ""},  // keeps the font in place
        {30, 0, 1.0f, 0.4f, "Courier New"},
    };
    Text_Matrix& m = main_matrix();
    auto draw = [&](size_t i) {
        const Look& k = looks[i];
        Text_Cell& cell = *m.get_cell(int(i), 0);
        cell.size = k.size, cell.align = k.align, cell.font = k.font, cell.auto_fg = false;
        set_rgb(cell.fg, k.ink, k.ink, k.ink);
        set_rgb(cell.bg, k.bg, k.bg, k.bg);
        EXPECT_TRUE(m.draw_text(int(i), 0, "T", false, false)) << "look " << i;
        EXPECT_EQ(raster.align, k.align) << "look " << i;
        EXPECT_FLOAT_EQ(raster.color[0], k.ink) << "look " << i;
        EXPECT_EQ(value_at(cell.x + cell.w - 1, cell.y), uint16_t(Text_Matrix::get_colour(cell.bg, 1.0f, false)))
            << "look " << i << ": erased to its background";
        return raster.size_px;
    };
    std::vector<double> px;
    for (size_t i = 0; i < std::size(looks); ++i) px.push_back(draw(i));
    EXPECT_EQ(px[0], px[2]);
    EXPECT_LT(px[0], px[1]);
    EXPECT_LT(px[1], px[3]);
    // Replaying the looks in a mixed order must give each one the same pixel size, whatever was
    // drawn just before it.
    for (size_t i : {3u, 0u, 2u, 1u, 1u, 0u, 3u}) EXPECT_EQ(draw(i), px[i]) << "look " << i << " again";
}

TEST_F(Text_Draw, DrawTextStoresTheTextAndRefusesCellsOutsideTheGrid) {
    Text_Matrix& m = main_matrix();
    EXPECT_TRUE(m.draw_text(3, 2, "direct", false, false));
    // draw_text stores the text in the cell without a refresh.
    EXPECT_EQ(m.get_cell(3, 2)->text, "direct");
    EXPECT_FALSE(m.draw_text(8, 0, "x", false, false));
    EXPECT_FALSE(m.draw_text(0, -1, "x", false, false));
    EXPECT_EQ(out.count("err", "draw_text: Invalid cell: Test_i1_0_0_0 8x0"), 1);
    // The main matrix has 8 columns and 6 rows. The error names the matrix and the column x row
    // asked for.
    EXPECT_EQ(out.count("err", "draw_text: Invalid cell: Test_i1_0_0_0 0x-1"), 1);
}

TEST_F(Text_Draw, MatrixModeDrawsNothingAndKeepsCellsDirty) {
    instance().mode(Lumadeck::Mode::Matrix, false);
    Text_Matrix& m = main_matrix();
    set_text(m, 0, 0, "wait");
    // The log is cleared so that the check for no errors covers only this mode.
    out.clear();
    EXPECT_FALSE(m.draw_text(0, 0, "wait", false, false));
    EXPECT_EQ(m.refresh(false, false, "test"), 0);
    EXPECT_TRUE(m.get_cell(0, 0)->dirty);
    EXPECT_FALSE(m.update_display);
    EXPECT_TRUE(out.at("err").empty());
}

TEST_F(Text_Draw, RefreshPolicyOfTimerForceAndUpdateLock) {
    struct Case {
        const char* what;
        bool on_timer, updating, timer, force;
        int drawn;
    } cases[] = {
        {"plain", false, true, false, false, 1},
        {"periodic engine, message", true, true, false, false, 0},
        {"periodic engine, timer", true, true, true, false, 1},
        {"periodic engine, forced", true, true, false, true, 1},
        {"update lock", false, false, false, false, 0},
        {"update lock, forced", false, false, false, true, 1},
    };
    Text_Matrix& m = main_matrix();
    for (const Case& k : cases) {
        engine->on_timer = k.on_timer;
        instance().updating = k.updating;
        set_text(m, 0, 0, k.what);
        EXPECT_EQ(m.refresh(k.timer, k.force, "test"), k.drawn) << k.what;
        EXPECT_EQ(m.get_cell(0, 0)->dirty, k.drawn == 0) << k.what;
        m.get_cell(0, 0)->dirty = false;
    }
}

TEST_F(Text_Draw, AFailedRasteriserKeepsCellsDirtyUntilALayoutMakesItAgain) {
    // The jit_gl_text class fails while the matrix is made and is restored afterwards.
    host_fail_jit_class("jit_gl_text", 1);
    auto m = make_matrix(2, 1, 0, 0);
    host_fail_jit_class("jit_gl_text", 0);
    EXPECT_EQ(out.count("err", "Cannot create text"), 1);
    EXPECT_EQ(out.count("err", "Text rendering not available"), 1);
    EXPECT_EQ(out.count("err", "No render buf setup"), 1);
    set_text(*m, 0, 0, "later");
    // Even a forced refresh draws nothing, and the cell stays dirty.
    EXPECT_EQ(m->refresh(false, true, "test"), 0);
    EXPECT_TRUE(m->get_cell(0, 0)->dirty);
    EXPECT_FALSE(m->update_display);
    m->set_dims(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, false);
    // A new layout builds the text object again and draws both cells of the 2 by 1 matrix.
    EXPECT_EQ(m->refresh(false, true, "test"), 2);
    EXPECT_EQ(raster.text, "later");
}

TEST_F(Text_Draw, BarLayoutsDrawASecondPassIntoTheOverlayCache) {
    engine->features.has_view = true;
    Text_Matrix& m = main_matrix();
    Text_Cell& cell = *m.get_cell(0, 1);
    set_rgb(cell.bg, 0, 0, 1);
    set_text(m, 0, 1, "A");
    m.refresh(false, false, "test");
    ASSERT_TRUE(cell.overlay_buf && cell.overlay_buf->is_filled());
    EXPECT_EQ(cached(*cell.overlay_buf, 2, 5), WHITE);
    // (2, 5) is an ink pixel, white in the overlay. (10, 5) is not, so it holds zero.
    EXPECT_EQ(cached(*cell.overlay_buf, 10, 5), 0);
    EXPECT_EQ(value_at(cell.x + 10, cell.y + 5), BLUE);  // the frame keeps the normal picture
}

TEST_F(Text_Draw, WithoutBarLayoutsTheOverlayCacheStaysUnfilled) {
    Text_Matrix& m = main_matrix();
    set_text(m, 0, 0, "A");
    m.refresh(false, false, "test");
    // Without bar layouts the overlay cache exists but is never filled.
    ASSERT_NE(m.get_cell(0, 0)->overlay_buf, nullptr);
    EXPECT_FALSE(m.get_cell(0, 0)->overlay_buf->is_filled());
}

TEST_F(Text_Draw, AChangedBarValueCountsAsAView) {
    Text_Matrix& m = main_matrix();
    set_text(m, 0, 0, "bar");
    m.refresh(false, false, "test");
    Text_Cell& cell = *m.get_cell(0, 0);
    cell.v = 50;
    cell.value_changed = true;
    m.update_display = false;
    // A changed bar value counts as a drawn cell, clears its flag and sets update_display.
    EXPECT_EQ(m.refresh(false, false, "test"), 1);
    EXPECT_FALSE(cell.value_changed);
    EXPECT_TRUE(m.update_display);
    // A cell never drawn has no picture to make a bar of.
    m.get_cell(5, 5)->v = 10;
    m.get_cell(5, 5)->value_changed = true;
    EXPECT_EQ(m.refresh(false, false, "test"), 0);
    EXPECT_FALSE(m.get_cell(5, 5)->value_changed);
}

TEST_F(Text_Draw, Push1ModeDoublesTheLowerHalfAndHalvesTheNarrowGeometry) {
    instance().mode(Lumadeck::Mode::Push1, false);
    raster.row_marker = true;
    Text_Matrix& p1 = *instance().get_p1_matrix();
    const Text_Cell& cell = *p1.get_cell(1, 2);
    ASSERT_EQ(cell.h, 39);
    uint8_t* buf = instance().get_display_buf(Lumadeck::Mode::Push1, Lumadeck_Instance::CURRENT_BUFFER);
    struct Case {
        bool wide;
        int xs;
    } cases[] = {{false, (231 + 8) / 2}, {true, 231 + 8}};
    for (const Case& k : cases) {
        ASSERT_TRUE(p1.draw_text(1, 2, "A", k.wide, false));
        for (int m = 0; m < cell.h; ++m) {
            // For h 39 this gives s = 19 + (m + 1) / 2. Frame row 0 shows canvas row 19, rows 1
            // and 2 show row 20, and rows 37 and 38 show row 38, so the lower half is doubled.
            const int s = cell.h - 1 - cell.h / 2 + (m + 1) / 2;
            ASSERT_EQ(value_at(buf, k.xs, cell.y + m), marker(s)) << "wide " << k.wide << " row " << m;
        }
    }
}

TEST_F(Text_Draw, TextModeCopiesRowsAsTheyAre) {
    raster.row_marker = true;
    Text_Matrix& m = main_matrix();
    const Text_Cell& cell = *m.get_cell(2, 3);
    ASSERT_TRUE(m.draw_text(2, 3, "A", false, false));
    // In text mode frame row r shows canvas row r.
    for (int r = 0; r < cell.h; ++r) ASSERT_EQ(value_at(cell.x, cell.y + r), marker(r)) << r;
}

TEST_F(Text_Draw, Push1TextShowsControlCodesAsBlanksAndKeeps17Characters) {
    instance().mode(Lumadeck::Mode::Push1, false);
    Text_Matrix& p1 = *instance().get_p1_matrix();
    ASSERT_TRUE(p1.draw_text(0, 0, "A\x05" "B\xC3\xA9", true, false));
    // The control code and each byte of the two-byte sequence above 0x7F become blanks.
    EXPECT_EQ(raster.text, "A B  ");
    ASSERT_TRUE(p1.draw_text(0, 0, "0123456789abcdefghij", true, false));
    EXPECT_EQ(raster.text, "0123456789abcdefg");
    // Only the first 17 characters reach the rasteriser, while the cell keeps all 20.
    EXPECT_EQ(p1.get_cell(0, 0)->text, "0123456789abcdefghij");
}

TEST_F(Text_Draw, ACellPastTheRightEdgeIsDrawnUpToItAndCachesTheVisiblePart) {
    auto m = make_matrix(1, 1, 100, 20);
    // At x 900, only 60 of the cell's 100 columns fall on the 960-pixel display.
    m->set_dims(-1, -1, -1, -1, 900, 0, -1, -1, -1, -1, false);
    Text_Cell& cell = *m->get_cell(0, 0);
    set_rgb(cell.bg, 1, 0, 0);
    ASSERT_TRUE(m->draw_text(0, 0, std::string(25, 'A').c_str(), false, false));
    for (int c = 0; c < 100; ++c) {
        // The cache holds the drawn picture for columns 0 to 59 and zero past the edge, and the
        // frame matches it on the visible part.
        const uint16_t want = c < 60 ? (raster.is_ink(c, 5, 20) ? WHITE : RED) : 0;
        ASSERT_EQ(cached(*cell.render_buf, c, 5), want) << c;
        if (c < 60) {
            ASSERT_EQ(value_at(900 + c, 5), want) << c;
        }
    }
}

TEST_F(Text_Draw, ATallerCellGetsNewCachesAndATallerCanvas) {
    auto m = make_matrix(2, 1, 100, 20);
    set_text(*m, 0, 0, "A");
    m->refresh(false, false, "test");
    EXPECT_TRUE(m->set_dims(-1, -1, -1, 40, -1, -1, -1, -1, -1, -1, false));
    Text_Cell& cell = *m->get_cell(0, 0);
    // The new height drops the old caches, and the refresh then draws both cells.
    EXPECT_EQ(cell.render_buf, nullptr);
    EXPECT_EQ(m->refresh(false, false, "test"), 2);
    // One row on 160 pixels: the row takes one leftover pixel.
    ASSERT_EQ(cell.h, 41);
    ASSERT_TRUE(cell.render_buf->has_size(100, 41));
    EXPECT_EQ(value_at(2, 39), WHITE);
    // Row 39 is the cell's last ink row. Row 40 is never inked and shows the default background,
    // 0.
    EXPECT_EQ(value_at(2, 40), 0);
}

TEST_F(Text_Draw, RenderLogLinesOnlyWithLogRender) {
    Text_Matrix& m = main_matrix();
    set_text(m, 0, 0, "x");
    m.refresh(false, false, "quiet");
    // Nothing is logged while master.log is off.
    EXPECT_EQ(out.count("info", "Text_Matrix::refresh"), 0);
    master.log = 1;
    set_text(m, 0, 0, "y");
    m.refresh(true, false, "loud");
    EXPECT_EQ(out.count("info", "Text_Matrix::refresh: Test_i1_0_0_0, timer: 1, force: 0, w: 8, h: 6, updated: 1, view: 0"), 1);
    EXPECT_EQ(out.count("trace", "refresh: name Test_i1_0_0_0, timer: 1, force: 0, refresh_on_timer: 0, is_updating: 1, num_dirty: 1"), 1);
    m.refresh(false, false, "idle");
    // A refresh with nothing dirty still logs a trace line with updated 0.
    EXPECT_EQ(out.count("trace", "Text_Matrix::refresh: Test_i1_0_0_0, w: 8, h: 6, updated: 0, view: 0"), 1);
}

TEST_F(Text_Draw, UserTextWithPercentSignsIsLoggedAsIs) {
    Text_Matrix& m = main_matrix();
    ASSERT_TRUE(m.draw_text(0, 0, "100%s%n%d", false, false));
    // The text is logged as an argument, not as a format, so the % signs come out as they were
    // given.
    EXPECT_EQ(out.count("debug", "text: '100%s%n%d'"), 1);
}
