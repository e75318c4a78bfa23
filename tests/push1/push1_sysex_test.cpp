// Display sysex on a display instance in Push 1 mode: lines written into
// the four blocks of a row, cleared lines, glyphs, and lists that are not
// display sysex or address no line changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fake_App.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Push2_Frame.h"
#include "Recording_Output.h"
#include "Sysex_Lists.h"
#include "text/Text_Matrix.h"
#include "host_driver.h"

namespace {

// The stand-in rasteriser counts what it is asked to draw and draws no ink,
// so a drawn cell is its black background.
struct Raster {
    int calls = 0;
    std::vector<std::string> texts;
};

void count_only(void* ctx, unsigned char*, long, long, long, const char* text, const float*, long, double,
                const float*) {
    Raster& r = *static_cast<Raster*>(ctx);
    ++r.calls;
    r.texts.push_back(text ? text : "");
}

constexpr uint16_t AMBER = 0xDF04;  // a lit glyph dot as a colour value
constexpr uint8_t PAINT = 0x77;

}  // namespace

class Push1_Sysex_Test : public ::testing::Test {
protected:
    void SetUp() override {
        host_set_text_rasteriser(count_only, &raster);
        engine = std::make_unique<Lumadeck>(&master, &out, "Test", "1.0", 0);
        inst().mode(Lumadeck::Mode::Push1, false);
    }
    void TearDown() override {
        engine.reset();
        host_set_text_rasteriser(nullptr, nullptr);
    }

    Lumadeck_Instance& inst() { return *engine->get_instance(0); }
    Text_Matrix& p1() { return *inst().get_p1_matrix(); }
    uint8_t* frame() { return inst().get_display_buf(Lumadeck::Mode::Push1, Lumadeck_Instance::CURRENT_BUFFER); }
    uint16_t value_at(int x, int y) {
        const uint8_t* p = frame() + Push2_Frame::offset(x, y);
        return uint16_t(p[0] << 8 | p[1]);
    }
    bool send(const std::vector<long>& bytes) { return inst().sysex(byte_list(bytes)); }
    std::string text(int col, int row) { return p1().get_cell(col, row)->text; }
    std::vector<std::string> row_texts(int row) {
        return {text(0, row), text(1, row), text(2, row), text(3, row)};
    }
    // The state a list that changes nothing must leave: every Push 1
    // buffer, every cell's text and the full-width flag.
    struct State {
        std::vector<uint8_t> buffers;
        std::vector<std::string> texts;
        bool wide;
        bool operator==(const State& o) const { return buffers == o.buffers && texts == o.texts && wide == o.wide; }
    };
    State state() {
        State s;
        for (int b = 0; b < 2; ++b) {
            const uint8_t* buf = inst().get_display_buf(Lumadeck::Mode::Push1, b);
            s.buffers.insert(s.buffers.end(), buf, buf + Push2_Frame::BLOCK_BYTES);
        }
        for (int r = 0; r < p1().cells_y; ++r)
            for (int c = 0; c < p1().cells_x; ++c) s.texts.push_back(text(c, r));
        s.wide = p1().p1_wide;
        return s;
    }
    void paint_area() { std::fill(frame(), frame() + Push2_Frame::BLOCK_BYTES, PAINT); }
    // A new engine in Push 1 mode, for cases that need a fresh display.
    void restart() {
        engine.reset();
        raster = Raster();
        engine = std::make_unique<Lumadeck>(&master, &out, "Test", "1.0", 0);
        inst().mode(Lumadeck::Mode::Push1, false);
    }

    Recording_Output out;
    Fake_Master master;
    Raster raster;
    std::unique_ptr<Lumadeck> engine;
};

TEST_F(Push1_Sysex_Test, AFullLineFillsTheFourBlocksOfItsRow) {
    const std::string line = full_line();
    EXPECT_TRUE(send(write_bytes(0x19, line)));
    EXPECT_TRUE(p1().p1_wide);
    EXPECT_EQ(row_texts(1), (std::vector<std::string>{line.substr(0, 17), line.substr(17, 17), line.substr(34, 17),
                                                      line.substr(51, 17)}));
    EXPECT_EQ(row_texts(0), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(raster.texts, (std::vector<std::string>{line.substr(0, 17), line.substr(17, 17), line.substr(34, 17),
                                                      line.substr(51, 17)}));
    EXPECT_EQ(out.count("debug", "write line: 1"), 1);
    EXPECT_EQ(out.count("debug", "x: 2, y: 1, current: '', new: '" + line.substr(34, 17) + "'"), 1);
    EXPECT_TRUE(out.at("err").empty());
}

TEST_F(Push1_Sysex_Test, ShortLinesChangeOnlyTheBlocksTheyReach) {
    struct Case {
        const char* what;
        std::string chars;
        bool end;
        std::vector<std::string> row;  // after a full line with 'a' letters
    };
    const std::string old = full_line('a');
    const std::vector<Case> cases = {
        {"10 characters and F7", "0123456789", true,
         {"0123456789", old.substr(17, 17), old.substr(34, 17), old.substr(51, 17)}},
        {"17 characters and F7", std::string(17, 'Z'), true,
         {std::string(17, 'Z'), old.substr(17, 17), old.substr(34, 17), old.substr(51, 17)}},
        {"20 characters and F7", std::string(20, 'Y'), true,
         {std::string(17, 'Y'), "YYY", old.substr(34, 17), old.substr(51, 17)}},
        {"5 characters without F7", "short", false,
         {"short", old.substr(17, 17), old.substr(34, 17), old.substr(51, 17)}},
        {"nothing but F7", "", true, {old.substr(0, 17), old.substr(17, 17), old.substr(34, 17), old.substr(51, 17)}},
        {"no characters", "", false, {old.substr(0, 17), old.substr(17, 17), old.substr(34, 17), old.substr(51, 17)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(send(write_bytes(0x1A, old)));
        EXPECT_TRUE(send(write_bytes(0x1A, c.chars, c.end)));
        EXPECT_EQ(row_texts(2), c.row);
    }
}

TEST_F(Push1_Sysex_Test, ClearLineBlanksTheFourBlocksOfItsRow) {
    ASSERT_TRUE(send(write_bytes(0x1A, full_line())));
    ASSERT_TRUE(send(write_bytes(0x1B, full_line())));
    paint_area();
    EXPECT_TRUE(send(clear_bytes(2)));
    EXPECT_EQ(row_texts(2), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(row_texts(3)[0], full_line().substr(0, 17));
    EXPECT_EQ(out.count("debug", "clear line: 2"), 1);
    // Row 2 of block 3 is black now; row 3 keeps what was there.
    EXPECT_EQ(value_at(3 * 239 + 5, 80 + 5), 0);
    EXPECT_EQ(value_at(3 * 239 + 5, 120 + 5), PAINT << 8 | PAINT);
}

TEST_F(Push1_Sysex_Test, ListsThatAreNoDisplayLineChangeNothing) {
    struct Case {
        const char* what;
        std::vector<long> bytes;
        bool result;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a wrong header", {0xF0, 0x47, 0x7F, 0x16, 0x18, 0x00, 0x45, 0x00, 'a', 0xF7}, false, nullptr},
        {"a list shorter than the header", {0xF0, 0x47, 0x7F}, false, nullptr},
        {"the header alone", {0xF0, 0x47, 0x7F, 0x15}, true, nullptr},
        {"a command cut short", {0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00}, true, nullptr},
        {"an unknown command", {0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00, 0x46, 0x00, 'a', 0xF7}, true, nullptr},
        {"a write for a row from a byte below 24", write_bytes(0x17, "a"), false, "sysex: Invalid row: -1"},
        {"a write for a row from a byte above 27", write_bytes(0x1C, "a"), false, "sysex: Invalid row: 4"},
        {"a write for a row from a huge byte", write_bytes(LONG_MAX, "a"), false,
         "sysex: Invalid row: 9223372036854775783"},
        {"a write for a row from the smallest byte", write_bytes(LONG_MIN, "a"), false,
         "sysex: Invalid row: -9223372036854775808"},
    };
    for (bool wide : {false, true}) {
        if (wide) {
            ASSERT_TRUE(send(write_bytes(0x18, full_line())));
        }
        paint_area();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wide ? " after a line" : " first"));
            out.clear();
            const State before = state();
            EXPECT_EQ(send(c.bytes), c.result);
            EXPECT_TRUE(state() == before);
            if (c.error) {
                EXPECT_EQ(out.at("err"), std::vector<std::string>{c.error});
            } else {
                EXPECT_TRUE(out.at("err").empty());
            }
        }
    }
}

TEST_F(Push1_Sysex_Test, OutsidePush1ModeSysexIsNotForTheDisplay) {
    ASSERT_TRUE(send(write_bytes(0x18, full_line())));
    for (Lumadeck::Mode mode : {Lumadeck::Mode::Text, Lumadeck::Mode::Matrix}) {
        inst().mode(mode, false);
        const State before = state();
        EXPECT_FALSE(send(write_bytes(0x18, std::string(68, 'q'))));
        EXPECT_FALSE(send(clear_bytes(0)));
        EXPECT_TRUE(state() == before);
    }
}

TEST_F(Push1_Sysex_Test, ControlCodesAreGlyphsAndBlanksInTheText) {
    std::string chars = "abc";
    chars += char(0x05);
    chars += "de";
    ASSERT_TRUE(send(write_bytes(0x18, chars)));
    EXPECT_EQ(text(0, 0), "abc de");
    // Glyph 5 at position 3: its box starts at x 47; its first row is 1B.
    for (int x = 47; x < 57; ++x) {
        const bool lit = (0x1B >> (4 - (x - 47) / 2)) & 1;
        EXPECT_EQ(value_at(x, 0), lit ? AMBER : 0) << x;
    }
    EXPECT_EQ(value_at(47, 31), 0) << "glyph 5's last row is dark";
}

TEST_F(Push1_Sysex_Test, HighCodesAreBlanksWithoutGlyphs) {
    ASSERT_TRUE(send(write_bytes(0x18, std::string("a\x80" "b\xff", 4))));
    EXPECT_EQ(text(0, 0), "a b ");
    EXPECT_EQ(value_at(11 + 12, 0), 0);
    EXPECT_TRUE(out.at("err").empty());
}

// Each boundary of the character codes, by both ways a line arrives: codes
// below 32 are glyphs and blanks in the text, 32 to 127 are characters as
// they are (127 too: it is not drawn, but it is no blank), codes from 128
// on are blanks without a glyph. Character 1 of block 0 holds the code,
// between an 'a' and a 'b'.
TEST_F(Push1_Sysex_Test, EachCodeBoundaryIsAGlyphACharacterOrABlank) {
    struct Case {
        int code;
        bool glyph;
        char stored;  // in the cell's text after display sysex
        char shown;   // in the text the line pair asks to be drawn
    };
    const std::vector<Case> cases = {
        {0, true, ' ', ' '},      {1, true, ' ', ' '},      {31, true, ' ', ' '},     {32, false, ' ', ' '},
        {33, false, '!', '!'},    {126, false, '~', '~'},   {127, false, '\x7F', '\x7F'}, {128, false, ' ', ' '},
        {255, false, ' ', ' '},
    };
    auto line_pair = [](const std::string& text) {
        std::vector<atom> av(2);
        atom_setlong(&av[0], 0);
        atom_setsym(&av[1], gensym(text.c_str()));
        return AtomList(nullptr, short(av.size()), av.data(), false);
    };
    // Glyph 0's and glyph 31's second row light the middle dot.
    auto glyph_in_box_1 = [this] { return value_at(11 + 12 + 4, 4) == AMBER; };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        restart();
        std::string chars = "a";
        chars += char(c.code);
        chars += "b";
        ASSERT_TRUE(send(write_bytes(0x18, chars)));
        EXPECT_EQ(text(0, 0), std::string("a") + c.stored + "b") << "display sysex";
        EXPECT_EQ(glyph_in_box_1(), c.glyph) << "display sysex";
        EXPECT_TRUE(out.at("err").empty());
        if (c.code == 0) continue;  // a symbol's text ends at a zero byte
        restart();
        inst().text(line_pair(chars), false);
        ASSERT_FALSE(raster.texts.empty());
        EXPECT_EQ(raster.texts.back(), std::string("a") + c.shown + "b") << "line pair";
        EXPECT_EQ(glyph_in_box_1(), c.glyph) << "line pair";
        EXPECT_TRUE(out.at("err").empty());
    }
}

TEST_F(Push1_Sysex_Test, TheSameLineIsDrawnOnceAndItsGlyphsEveryTime) {
    std::string chars(17, 'x');
    chars[0] = 0x1D;  // every dot lit
    ASSERT_TRUE(send(write_bytes(0x18, chars)));
    ASSERT_EQ(raster.calls, 1);
    ASSERT_EQ(value_at(11, 0), AMBER);
    paint_area();
    ASSERT_TRUE(send(write_bytes(0x18, chars)));
    EXPECT_EQ(raster.calls, 1) << "the text did not change";
    EXPECT_EQ(value_at(11, 0), AMBER);
    EXPECT_EQ(value_at(20, 31), AMBER);
    EXPECT_EQ(value_at(30, 0), PAINT << 8 | PAINT) << "beside the glyph nothing was drawn";
}

TEST_F(Push1_Sysex_Test, TheFirstLineBlackensTheAreaAndClearsTheCells) {
    Text_Cell& old = *p1().get_cell(5, 3);
    old.text = "half-width";
    paint_area();
    ASSERT_TRUE(send(write_bytes(0x18, "hello")));
    EXPECT_EQ(value_at(500, 150), 0);
    EXPECT_EQ(value_at(235, 10), 0) << "the gap between blocks";
    EXPECT_EQ(old.text, "");
    EXPECT_TRUE(old.dirty);
    // Later lines leave the rest of the area as it is.
    paint_area();
    ASSERT_TRUE(send(write_bytes(0x19, "again")));
    EXPECT_EQ(value_at(500, 150), PAINT << 8 | PAINT);
}

// A clear line for a row outside the grid still counts as handled; each of
// its four blocks is reported as a cell that cannot be drawn. Rows beyond
// the int range stay outside it: 2^32 + 1 must not clear row 1.
TEST_F(Push1_Sysex_Test, AClearLineOutsideTheGridReportsEachBlock) {
    struct Case {
        long row;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {0x1C, "28"}, {4, "4"}, {-1, "-1"}, {4294967297L, "2147483647"}, {LONG_MIN, "-2147483648"},
    };
    ASSERT_TRUE(send(write_bytes(0x19, full_line())));
    paint_area();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        out.clear();
        const State before = state();
        EXPECT_TRUE(send(clear_bytes(c.row)));
        EXPECT_TRUE(state() == before);
        std::vector<std::string> errors;
        for (int b = 0; b < 4; ++b)
            errors.push_back("draw_text: Invalid cell: " + p1().name + " " + std::to_string(b) + "x" + c.shown);
        EXPECT_EQ(out.at("err"), errors);
    }
}

TEST_F(Push1_Sysex_Test, TheFirstClearLineSwitchesToFullWidthLinesWhateverItsRow) {
    paint_area();
    EXPECT_TRUE(send(clear_bytes(9)));
    EXPECT_TRUE(p1().p1_wide);
    EXPECT_EQ(value_at(500, 150), 0);
}

// Glyphs are painted over the line drawn at once; nothing may draw their
// cells again from the text, which holds blanks where the codes were.
TEST_F(Push1_Sysex_Test, GlyphsStayThroughTheRefreshesAndRedrawsThatFollow) {
    std::string chars = "abc";
    chars += char(0x1D);  // every dot lit
    chars += "de";
    auto line_pair = [](const std::string& text) {
        std::vector<atom> av(2);
        atom_setlong(&av[0], 0);
        atom_setsym(&av[1], gensym(text.c_str()));
        return AtomList(nullptr, short(av.size()), av.data(), false);
    };
    struct Case {
        const char* what;
        std::function<void()> arrive;
    };
    const std::vector<Case> cases = {
        {"the first line", [&] { send(write_bytes(0x18, chars)); }},
        {"a line sent twice",
         [&] {
             send(write_bytes(0x18, chars));
             send(write_bytes(0x18, chars));
         }},
        {"a line over the same text waiting under a lock",
         [&] {
             inst().update(Lumadeck_Instance::LOCK);
             inst().text(line_pair("abc de"), false);
             send(write_bytes(0x18, chars));
             inst().update(Lumadeck_Instance::UNLOCK);
         }},
    };
    auto glyph_shown = [this] { return value_at(47, 0) == AMBER && value_at(56, 31) == AMBER; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        c.arrive();
        ASSERT_TRUE(glyph_shown());
        inst().update_matrixes(true, false, "refresh_display");
        EXPECT_TRUE(glyph_shown()) << "after the first periodic refresh";
        inst().redraw(true);
        EXPECT_TRUE(glyph_shown()) << "after a redraw";
        inst().update_matrixes(true, false, "refresh_display");
        EXPECT_TRUE(glyph_shown()) << "after the next periodic refresh";
        EXPECT_EQ(text(0, 0), "abc de");
    }
}

// The slot matrices draw into the buffers of the current mode: in Push 1
// mode nothing of theirs may reach the Push 1 picture.
TEST_F(Push1_Sysex_Test, SlotMatricesLeaveThePush1PictureWhole) {
    std::string chars(1, char(0x1D));
    chars += "over the main matrix's first cell";
    ASSERT_TRUE(send(write_bytes(0x18, chars)));
    inst().update_matrixes(true, false, "refresh_display");
    const std::vector<uint8_t> picture(frame(), frame() + Push2_Frame::BLOCK_BYTES);
    Text_Matrix& main = *inst().get_matrix(0);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"a redraw", [&] { inst().redraw(false); }},
        {"a forced redraw", [&] { inst().redraw(true); }},
        {"an update lock released over a cell waiting to be drawn",
         [&] {
             main.get_cell(0, 0)->dirty = true;
             inst().update(Lumadeck_Instance::LOCK);
             inst().update(Lumadeck_Instance::UNLOCK);
         }},
        {"a pulse step of a highlighted row",
         [&] {
             for (int c = 0; c < main.cells_x; ++c) main.get_cell(c, 1)->text = "t";
             main.highlight_row = 0;
             main.show_highlight_row = true;
             inst().update_timers_2();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), frame()));
    }
    inst().mode(Lumadeck::Mode::Text, false);
    EXPECT_TRUE(inst().redraw(true)) << "in text mode the slot matrices draw";
    EXPECT_TRUE(inst().update_timers_2()) << "and pulse";
}
