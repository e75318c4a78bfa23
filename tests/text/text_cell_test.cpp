// The cell record: clearing, comparing, the moving assignment and its
// one-line description.
#include <cmath>
#include <limits>

#include "Text_Test_Fixture.h"

namespace {

// Both caches are given, so the tests can see them dropped, moved or kept.
void give_caches(Text_Cell& cell, int w, int h) {
    cell.render_buf = std::make_unique<Pixel_Cache>(w, h);
    cell.overlay_buf = std::make_unique<Pixel_Cache>(w, h);
}

}  // namespace

TEST(Text_Cell, DefaultsAreTheDocumentedOnes) {
    Text_Cell c;
    EXPECT_EQ(c.matrix, nullptr);
    EXPECT_FALSE(c.dirty);
    EXPECT_EQ(c.font, "Courier New");
    EXPECT_EQ(c.face, "bold");
    EXPECT_EQ(c.align, 1);
    EXPECT_EQ(c.size, 20);
    // v 100 is a full bar, and range -1..-1 means no range.
    EXPECT_EQ(c.v, 100);
    EXPECT_TRUE(c.auto_fg);
    EXPECT_EQ(c.range_start, -1);
    EXPECT_EQ(c.range_end, -1);
    EXPECT_FLOAT_EQ(c.erase[0], 0.1f);
    EXPECT_EQ(c.overlay[3], 0.0f);
    EXPECT_EQ(c.render_buf, nullptr);
    EXPECT_EQ(c.overlay_buf, nullptr);
}

TEST(Text_Cell, ClearWithCheckReportsWhetherTheCellShowedAnything) {
    struct Case {
        const char* what;
        void (*change)(Text_Cell&);
        bool dirty;
    } cases[] = {
        {"default", [](Text_Cell&) {}, false},
        {"text", [](Text_Cell& c) { c.text = "a"; }, true},
        {"bg alpha only", [](Text_Cell& c) { c.bg[3] = 0.5f; }, false},
        {"bg red", [](Text_Cell& c) { c.bg[0] = 0.5f; }, true},
        {"fg green", [](Text_Cell& c) { c.fg[1] = 0.0f; }, true},
        {"size", [](Text_Cell& c) { c.size = 9; }, false},
    };
    for (const Case& k : cases) {
        Text_Cell c;
        // dirty starts as the opposite of the expected result, so the return value cannot just
        // echo the old flag.
        c.dirty = !k.dirty;
        k.change(c);
        // Text and the rgb colours count as showing something. Background alpha alone and size do
        // not.
        EXPECT_EQ(c.clear(true), k.dirty) << k.what;
        EXPECT_TRUE(c == Text_Cell()) << k.what;
    }
}

TEST(Text_Cell, ClearWithoutCheckKeepsDirtyAndDropsPicturesTextColoursAndBar) {
    Text_Cell c;
    c.dirty = true;
    c.text = "abc";
    c.v = 40;
    c.bg[0] = 1.0f;
    c.bg[3] = 0.5f;
    c.fg[2] = 0.0f;
    c.font = "Menlo";
    c.use_erase = true;
    give_caches(c, 4, 4);
    // Without the check clear returns true. It resets text, bar value, rgb and text colour, and
    // drops both caches. Background alpha, font, use_erase and dirty are left alone.
    EXPECT_TRUE(c.clear(false));
    EXPECT_TRUE(c.text.empty());
    EXPECT_EQ(c.v, 100);
    EXPECT_EQ(c.bg[0], 0.0f);
    EXPECT_EQ(c.bg[3], 0.5f);
    EXPECT_EQ(c.fg[2], 1.0f);
    EXPECT_EQ(c.render_buf, nullptr);
    EXPECT_EQ(c.overlay_buf, nullptr);
    EXPECT_EQ(c.font, "Menlo");
    EXPECT_TRUE(c.use_erase);
}

TEST(Text_Cell, EqualityLooksAtTextAndColoursOnly) {
    Text_Cell a, b;
    a.text = b.text = "x";
    b.size = 30;
    b.font = "Menlo";
    b.fg[3] = 0.2f;
    b.v = 10;
    // Size, font, text alpha and bar value play no part in equality.
    EXPECT_TRUE(a == b);
    b.bg[2] = 0.5f;
    EXPECT_FALSE(a == b);
    Text_Cell c, d;
    c.text = std::string("a\0b", 3);
    d.text = "a";
    // Equality compares the whole string, so the 3-byte text with an embedded zero differs from
    // "a".
    EXPECT_FALSE(c == d);
    Text_Cell n1, n2;
    n1.fg[0] = n2.fg[0] = std::numeric_limits<float>::quiet_NaN();
    // Floats compare with ==, and NaN equals nothing, so two cells with a NaN colour are unequal.
    EXPECT_FALSE(n1 == n2);
}

TEST(Text_Cell, AssignmentMovesContentAndPicturesButKeepsTheSlotsOwnFields) {
    Text_Cell a, b;
    a.face = "italic";
    a.col = 1, a.x = 120, a.w = 118, a.h = 25;
    a.dirty = true;
    a.use_erase = true;
    b.text = "moved";
    b.font = "Menlo";
    b.face = "regular";
    b.size = 31;
    b.align = 2;
    b.auto_fg = false;
    b.v = 55;
    b.bg[1] = 0.5f;
    b.erase[0] = 0.7f;
    b.col = 3, b.x = 360, b.w = 118, b.h = 26;
    give_caches(b, 118, 26);
    const Pixel_Cache* picture = b.render_buf.get();
    // The caches move out of b, and text and colours are copied. The target keeps face, col, x, h,
    // dirty and use_erase.
    a = b;
    EXPECT_EQ(a.text, "moved");
    EXPECT_EQ(a.font, "Menlo");
    EXPECT_EQ(a.size, 31);
    EXPECT_EQ(a.align, 2);
    EXPECT_FALSE(a.auto_fg);
    EXPECT_EQ(a.v, 55);
    EXPECT_EQ(a.bg[1], 0.5f);
    EXPECT_EQ(a.erase[0], 0.7f);
    EXPECT_EQ(a.render_buf.get(), picture);
    EXPECT_NE(a.overlay_buf, nullptr);
    EXPECT_EQ(b.render_buf, nullptr);
    EXPECT_EQ(b.overlay_buf, nullptr);
    EXPECT_EQ(b.text, "moved");
    EXPECT_EQ(a.face, "italic");
    EXPECT_EQ(a.col, 1);
    EXPECT_EQ(a.x, 120);
    EXPECT_EQ(a.h, 25);
    EXPECT_TRUE(a.dirty);
    EXPECT_TRUE(a.use_erase);
}

TEST(Text_Cell, SelfAssignmentKeepsThePictures) {
    Text_Cell a;
    a.text = "self";
    give_caches(a, 8, 8);
    Text_Cell& same = a;
    // Assigning a cell to itself must not move its caches out and lose them.
    a = same;
    EXPECT_NE(a.render_buf, nullptr);
    EXPECT_NE(a.overlay_buf, nullptr);
    EXPECT_EQ(a.text, "self");
}

TEST(Text_Cell, ToStringShortAndLongForms) {
    Text_Cell c;
    c.text = "Hi";
    c.col = 2, c.row = 1, c.x = 240, c.y = 27;
    c.dirty = true;
    c.size = 15;
    c.v = 50;
    c.bg[0] = 0.25f;
    // The short form gives the text, pixel position, dirty flag and size. The long form adds grid
    // position, v and the four background components at two decimals.
    EXPECT_EQ(c.to_string(true), "text: Hi, pos: 240x27, d: 1, s:15");
    EXPECT_EQ(c.to_string(false), "text: Hi, pos: 2x1(240x27), d: 1, v: 50, bg: 0.25.0.00.0.00.1.00");
    c.text.assign(200, 'z');
    EXPECT_EQ(c.to_string(true).size(), 127u);
    // A 200-character text caps both forms at 127 characters.
    EXPECT_EQ(c.to_string(false).size(), 127u);
}

class Text_Cell_In_Matrix : public Text_Test {};

TEST_F(Text_Cell_In_Matrix, ClearKeepsAmberInAPush1MatrixAndWhitensElsewhere) {
    Text_Cell* p1_cell = instance().get_p1_matrix()->get_cell(0, 0);
    Text_Cell* text_cell = main_matrix().get_cell(0, 0);
    ASSERT_NE(p1_cell, nullptr);
    ASSERT_NE(text_cell, nullptr);
    const float amber[4] = {1.0f, 0.6f, 0.0f, 1.0f};
    for (Text_Cell* c : {p1_cell, text_cell}) std::copy(amber, amber + 4, c->fg);
    // clear resets the text colour according to the cell's matrix. The Push 1 matrix keeps amber,
    // while the text matrix goes back to white.
    p1_cell->clear(false);
    text_cell->clear(false);
    EXPECT_EQ(p1_cell->fg[1], 0.6f);
    EXPECT_EQ(p1_cell->fg[2], 0.0f);
    EXPECT_EQ(text_cell->fg[1], 1.0f);
    EXPECT_EQ(text_cell->fg[2], 1.0f);
}
