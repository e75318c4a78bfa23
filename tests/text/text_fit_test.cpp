// Text at every size the built-in layouts, the app menu with its option rows
// and the Push 1 emulation use, drawn with FreeType through the text matrix
// into the display buffer: a row of the tallest and lowest glyphs (marks
// above capitals, descenders, the underscore, a digit, the bar) shows whole
// in its cell, as it shows in a cell with room all around; and the marks of
// Å, É and Ö show above the capitals.
#include <memory>
#include <string>
#include <vector>

#include "Push2_Frame.h"
#include "Text_Test_Fixture.h"

namespace {

const char ROW[] = "ÅÉÖgjpqy_T1|";
// The tallest and lowest of them, for cells too narrow for the whole row:
// the em is as wide as the size, so at size 20 a character of the cells'
// "Courier New" takes 12 pixels and the row 144, more than a 120-pixel cell.
const char MID_ROW[] = "Ågjy_T1|";
const char SHORT_ROW[] = "Åj_|";
// A Push 1 line shows no byte from 128 up (each is a blank): its row is
// the rest, whose tallest glyph is the dot of the j.
const char PUSH1_ROW[] = "gjpqy_T1|";
const char MARKED[] = "ÅÉÖ", UNMARKED[] = "AEO";
constexpr int ROOMY_W = 480, ROOMY_H = 120;  // wider and taller than any line of these sizes

using Picture = std::vector<std::vector<uint16_t>>;

// What a cell shows: the display rows it covers, top to bottom (in the
// Push 1 emulation one per rendered row: the rows it doubles count once).
struct Cell_View {
    int x, w;
    std::vector<int> rows;
};

struct Ink {
    int top = -1;     // index into the rows of the view; -1 without ink
    Picture picture;  // the pixels of the box around the ink
};

uint16_t pixel(const uint8_t* buf, int x, int y) {
    const uint8_t* p = buf + Push2_Frame::offset(x, y);
    return uint16_t(p[0] << 8 | p[1]);
}

Ink ink_of(const uint8_t* buf, const Cell_View& v, uint16_t bg) {
    int top = -1, bottom = -1, left = v.w, right = -1;
    for (int i = 0; i < int(v.rows.size()); ++i) {
        for (int c = 0; c < v.w; ++c) {
            if (pixel(buf, v.x + c, v.rows[size_t(i)]) == bg) continue;
            if (top < 0) top = i;
            bottom = i, left = std::min(left, c), right = std::max(right, c);
        }
    }
    Ink ink;
    ink.top = top;
    for (int i = top; top >= 0 && i <= bottom; ++i) {
        std::vector<uint16_t> line;
        for (int c = left; c <= right; ++c) line.push_back(pixel(buf, v.x + c, v.rows[size_t(i)]));
        ink.picture.push_back(line);
    }
    return ink;
}

std::vector<int> row_span(int y, int h) {
    std::vector<int> rows;
    for (int r = 0; r < h; ++r) rows.push_back(y + r);
    return rows;
}

}  // namespace

class Text_Fit : public Text_Test {
protected:
    Text_Fit() : Text_Test(false) {}

    void SetUp() override {
        Text_Test::SetUp();
        // The cell with room: as wide as the widest cell, in a text matrix of
        // its own instance, so that no case draws over it.
        roomy_engine = make_engine("Roomy", Lumadeck::Mode::Text);
        roomy = std::make_unique<Text_Matrix>(roomy_engine->get_instance(0), "Roomy", false, 1, 1, 1, ROOMY_W,
                                              ROOMY_H, 2, 1);
    }
    void TearDown() override {
        roomy.reset();
        engines.clear();
        roomy_engine.reset();
        masters.clear();
        Text_Test::TearDown();
    }

    // Each engine is an object of its own: the names of its matrices (the
    // Push 1 matrix's too) are its own.
    std::unique_ptr<Lumadeck> make_engine(const std::string& name, Lumadeck::Mode mode) {
        masters.push_back(std::make_unique<Test_Master>());
        masters.back()->object_index = int(masters.size());
        auto e = std::make_unique<Lumadeck>(masters.back().get(), &out, name, "1.0", 0);
        if (mode != Lumadeck::Mode::Matrix) e->get_instance(0)->mode(mode, false);
        return e;
    }
    Lumadeck& engine_named(const std::string& name, Lumadeck::Mode mode = Lumadeck::Mode::Matrix) {
        engines.push_back(make_engine(name, mode));
        return *engines.back();
    }

    // The text as the cell with room shows it, drawn in the look of the cell.
    Ink whole(const Text_Cell& look, const char* text) {
        Text_Cell& cell = *roomy->get_cell(0, 0);
        cell.size = look.size, cell.font = look.font, cell.face = look.face, cell.align = look.align;
        cell.auto_fg = look.auto_fg;
        std::copy(look.fg, look.fg + 4, cell.fg);
        std::copy(look.bg, look.bg + 4, cell.bg);
        EXPECT_TRUE(roomy->draw_text(0, 0, text, false, false));
        uint8_t* buf = roomy_engine->get_instance(0)->get_display_buf(Lumadeck::Mode::Text,
                                                                      Lumadeck_Instance::CURRENT_BUFFER);
        return ink_of(buf, {0, ROOMY_W, row_span(0, ROOMY_H)}, background(look));
    }

    static uint16_t background(const Text_Cell& c) { return uint16_t(Text_Matrix::get_colour(c.bg, 1.0f, false)); }

    // Draws the text in the cell and returns what the display shows of it.
    static Ink shown(Text_Matrix& m, Lumadeck_Instance& inst, const Cell_View& view, int col, int row,
                     const char* text, bool wide) {
        EXPECT_TRUE(m.draw_text(col, row, text, wide, false));
        const uint8_t* buf = inst.get_display_buf(inst.mode(), Lumadeck_Instance::CURRENT_BUFFER);
        return ink_of(buf, view, background(*m.get_cell(col, row)));
    }

    // The row shows in the cell as in the cell with room, nothing cut; with
    // marks, those of Å, É and Ö reach above the capitals.
    void expect_whole(Text_Matrix& m, Lumadeck_Instance& inst, const Cell_View& view, int col, int row,
                      const char* text, bool wide, bool marks) {
        const Text_Cell& cell = *m.get_cell(col, row);
        SCOPED_TRACE("cell " + std::to_string(col) + "," + std::to_string(row) + " size " +
                     std::to_string(cell.size) + ", " + std::to_string(view.rows.size()) + " rows shown");
        const Ink in_room = whole(cell, text);
        ASSERT_FALSE(in_room.picture.empty());
        ASSERT_LE(in_room.picture[0].size(), size_t(view.w)) << "the row is wider than the cell: take a shorter one";
        const Ink in_cell = shown(m, inst, view, col, row, text, wide);
        EXPECT_EQ(in_cell.picture.size(), in_room.picture.size()) << "rows of ink";
        EXPECT_TRUE(in_cell.picture == in_room.picture) << "the row is cut or changed";
        if (!marks) return;
        const int marked = shown(m, inst, view, col, row, MARKED, wide).top;
        const int unmarked = shown(m, inst, view, col, row, UNMARKED, wide).top;
        EXPECT_GE(marked, 0);
        EXPECT_LT(marked, unmarked) << "no marks above the capitals";
    }

    void expect_whole_in_text_cell(Text_Matrix& m, Lumadeck_Instance& inst, int col, int row,
                                   const char* text = ROW) {
        const Text_Cell& cell = *m.get_cell(col, row);
        expect_whole(m, inst, {cell.x, cell.w, row_span(cell.y, cell.h)}, col, row, text, false, true);
    }

    std::unique_ptr<Lumadeck> roomy_engine;
    std::unique_ptr<Text_Matrix> roomy;
    std::vector<std::unique_ptr<Lumadeck>> engines;
    std::vector<std::unique_ptr<Test_Master>> masters;
};

// Every text size of each layout, in its tallest and its lowest cells.
TEST_F(Text_Fit, TheRowShowsWholeInTheBuiltInLayouts) {
    struct Layout_Cell {
        const char* app;
        int slot, col, row;
        const char* what;
        const char* text;
    };
    const Layout_Cell cells[] = {
        {"Session", 0, 0, 0, "cells, size 15", ROW},
        {"Session", 0, 0, 1, "row 1, italic", ROW},
        {"Session", 0, 7, 0, "header, size 12", ROW},
        {"Session", 0, 0, 9, "last row", ROW},
        {"Sequence", 0, 0, 0, "header, size 15", MID_ROW},
        {"Sequence", 0, 7, 0, "version, size 12", ROW},
        {"Sequence", 1, 0, 0, "step, 50 x 17", SHORT_ROW},
        {"Sequence", 1, 0, 7, "step, 50 x 16", SHORT_ROW},
        {"Sequence", 2, 0, 0, "lane, size 14", ROW},
        {"Sequence", 2, 0, 7, "lane, 16 rows", ROW},
        {"Notes", 0, 0, 0, "header, size 25", ROW},
        {"Notes", 0, 2, 0, "version, size 12", ROW},
        {"Notes", 1, 0, 0, "body, size 15", ROW},
        {"Grid", 0, 0, 0, "any other app: 8 x 6, size 20", MID_ROW},
        {"Grid", 0, 0, 5, "any other app, 25 rows", MID_ROW},
    };
    for (const Layout_Cell& c : cells) {
        SCOPED_TRACE(std::string(c.app) + " " + c.what);
        Lumadeck& e = engine_named(c.app, std::string(c.app) == "Grid" ? Lumadeck::Mode::Text : Lumadeck::Mode::Matrix);
        Lumadeck_Instance& inst = *e.get_instance(0);
        Text_Matrix* m = inst.get_matrix(c.slot);
        ASSERT_NE(m, nullptr);
        expect_whole_in_text_cell(*m, inst, c.col, c.row, c.text);
        engines.clear();
    }
}

// The app menu: names (22), versions and the footer's (16), the option
// labels and values (20), in cells of 39 rows.
TEST_F(Text_Fit, TheRowShowsWholeInTheAppMenuAndItsOptionRows) {
    Lumadeck& e = engine_named("Menu", Lumadeck::Mode::Text);
    Lumadeck_Instance& inst = *e.get_instance(0);
    Text_Matrix& menu = *inst.get_matrix(0);
    menu.set_dims(8, 4, 0, 0, 0, 0, 0, 0, 2, 1, false);
    struct Menu_Cell {
        int col, row, size;
    };
    for (Menu_Cell c : {Menu_Cell{0, 0, 22}, Menu_Cell{0, 1, 16}, Menu_Cell{3, 2, 20}, Menu_Cell{3, 3, 20},
                        Menu_Cell{7, 2, 16}}) {
        menu.get_cell(c.col, c.row)->size = c.size;
        expect_whole_in_text_cell(menu, inst, c.col, c.row, MID_ROW);
    }
}

// Display mode 1 doubles the lower half of the rendered rows into the cell:
// a line must lie in that half. Full-width blocks and half-width cells, top
// and bottom line.
TEST_F(Text_Fit, TheRowShowsWholeInThePushOneLines) {
    Lumadeck& e = engine_named("Lines", Lumadeck::Mode::Push1);
    Lumadeck_Instance& inst = *e.get_instance(0);
    Text_Matrix& p1 = *inst.get_p1_matrix();
    for (bool wide : {true, false}) {
        for (int row : {0, 3}) {
            const Text_Cell& cell = *p1.get_cell(1, row);
            const int draw_w = wide ? cell.w : cell.w / 2;
            Cell_View view{wide ? cell.w + 8 : (cell.w + 8) / 2, draw_w, {}};
            int last = -1;
            for (int m = 0; m < cell.h; ++m) {
                const int source = cell.h - 1 - cell.h / 2 + (m + 1) / 2;
                if (source != last) view.rows.push_back(cell.y + m);
                last = source;
            }
            SCOPED_TRACE(wide ? "full width" : "half width");
            expect_whole(p1, inst, view, 1, row, PUSH1_ROW, wide, false);
        }
    }
}
