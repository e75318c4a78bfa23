// Text drawn by the renderer into its named char matrix: background, where
// the ink lands, fonts, hostile values and the stand-in rasteriser hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host_driver.h"
#include "jit_test_support.h"

namespace {

constexpr double kViewHalfHeight = 0.82842712474619;  // 2 × tan(22.5°)

// The bounds start inverted (huge left/top, −1 right/bottom), so the first inked pixel sets all
// four through min/max. count tells empty from one-pixel ink.
struct Box {
    long left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
    bool empty() const { return count == 0; }
    // right is inclusive, hence the +1: for example, left 10 and right 19 give 15.0, the middle of
    // 10 columns.
    double centre_x() const { return (left + right + 1) / 2.0; }
};

// A canvas matrix, a renderer and one text object drawing into it.
class Text_Canvas {
public:
    // The matrix is registered under the name before the renderer and the text are created with
    // that name. The renderer finds its target matrix by that name at draw time.
    Text_Canvas(long width, long height, const char* name = "text_test_canvas")
        : width_(width), height_(height), name_(gensym(name)) {
        matrix_ = make_matrix("char", 4, {width, height});
        jit_object_register(matrix_.get(), name_);
        render_.reset(jit_object_new(gensym("jit_gl_render"), name_));
        text_ = add_text();
        // Opaque black erase reads back as the bytes {255, 0, 0, 0}, which ink() treats as the
        // background.
        float black[4] = {0, 0, 0, 1};
        jit_attr_setfloat_array(render_.get(), gensym("erase_color"), 4, black);
    }

    // texts_ owns every text object made here. All of them share the canvas name, so one frame
    // draws them all.
    void* add_text() {
        texts_.emplace_back(jit_object_new(gensym("jit_gl_text"), name_));
        return texts_.back().get();
    }
    void* text() const { return text_; }
    void* render() const { return render_.get(); }
    void* matrix() const { return matrix_.get(); }

    // Each setter targets the first text object unless another object is given.
    void set(const char* attr, const char* value, void* text = nullptr) {
        jit_attr_setsym(text ? text : text_, gensym(attr), gensym(value));
    }
    void set(const char* attr, long value) { jit_attr_setlong(text_, gensym(attr), value); }
    void set(const char* attr, std::vector<float> v, void* target = nullptr) {
        jit_attr_setfloat_array(target ? target : text_, gensym(attr), static_cast<long>(v.size()), v.data());
    }

    // erase, drawclients, swap: one frame, as the text matrix draws a cell.
    bool draw() {
        // Each call is made before ok is tested, so swap still runs after a failed erase. A null
        // return is success.
        bool ok = jit_object_method(render_.get(), gensym("erase")) == nullptr;
        ok = jit_object_method(render_.get(), gensym("drawclients")) == nullptr && ok;
        return jit_object_method(render_.get(), gensym("swap")) == nullptr && ok;
    }
    std::vector<unsigned char> pixels() const {
        unsigned char* d = data_of(matrix_.get());
        // Reads width × height × 4 bytes, relying on the packed rows the layout test checks.
        return std::vector<unsigned char>(d, d + width_ * height_ * 4);
    }
    // Pixels that differ from the background.
    Box ink(const unsigned char background[4]) const {
        Box b;
        unsigned char* d = data_of(matrix_.get());
        for (long y = 0; y < height_; ++y)
            for (long x = 0; x < width_; ++x)
                if (std::memcmp(d + (y * width_ + x) * 4, background, 4)) {
                    b.left = std::min(b.left, x); b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y); b.bottom = std::max(b.bottom, y);
                    ++b.count;
                }
        return b;
    }
    Box ink() const {
        // Opaque black with alpha first, the byte order the erase colour produces.
        static const unsigned char black[4] = {255, 0, 0, 0};
        return ink(black);
    }
    // Maps a GL x coordinate to a pixel column, using height/2 pixels per kViewHalfHeight units on
    // both axes. For 232×39 and x = −4.5: 116 − 4.5 × 19.5 / 0.8284 ≈ 10.07.
    double anchor_x(float x) const { return width_ / 2.0 + x * (height_ / 2.0) / kViewHalfHeight; }
    // y grows downward in pixels. For 120×25 and y = −0.5: 12.5 + 0.5 × 12.5 / 0.8284 ≈ 20.04.
    double baseline_y(float y) const { return height_ / 2.0 - y * (height_ / 2.0) / kViewHalfHeight; }

private:
    long width_, height_;
    symbol* name_;
    Jit_Handle matrix_, render_;
    std::vector<Jit_Handle> texts_;
    // The first text object, which the set overloads use by default.
    void* text_;
};

// A text as the text matrix sets it up for a cell.
void cell_text(Text_Canvas& c, const char* text, long align = 1, long size = 20, const char* font = "Courier New",
               const char* face = "bold") {
    // Every call resets position, so a test wanting another position sets it after calling this.
    c.set("position", {0.0f, -0.5f, 0.0f});
    c.set("color", {1, 1, 1, 1});
    c.set("align", align);
    c.set("size", size);
    c.set("font", font);
    c.set("face", face);
    c.set("text", text);
}

TEST(Text, BackgroundIsExactlyTheEraseColour) {
    Text_Canvas c(120, 25);
    // The erase colour {0.2, 0.4, 0.6, 1} scales by 255 to bytes in alpha-first order: 255, 51,
    // 102, 153.
    c.set("erase_color", {0.2f, 0.4f, 0.6f, 1.0f}, c.render());
    cell_text(c, "");
    ASSERT_TRUE(c.draw());
    std::vector<unsigned char> px = c.pixels();
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i], 255) << i;
        ASSERT_EQ(px[i + 1], 51) << i;
        ASSERT_EQ(px[i + 2], 102) << i;
        ASSERT_EQ(px[i + 3], 153) << i;
    }
    // Text is drawn over it: away from the ink the background stays.
    cell_text(c, "Vol");
    ASSERT_TRUE(c.draw());
    const unsigned char bg[4] = {255, 51, 102, 153};
    Box b = c.ink(bg);
    EXPECT_FALSE(b.empty());
    // The top-left pixel lies away from the ink, so it must still hold the background exactly.
    EXPECT_EQ(std::memcmp(c.pixels().data(), bg, 4), 0);
}

TEST(Text, MainCellTextIsCentredAndFullyVisible) {
    Text_Canvas c(120, 25);
    cell_text(c, "Volume");
    ASSERT_TRUE(c.draw());
    Box b = c.ink();
    ASSERT_FALSE(b.empty());
    // Strict bounds inside 120×25 mean no part of the text touches an edge.
    EXPECT_GT(b.left, 0);
    EXPECT_LT(b.right, 119);
    EXPECT_GT(b.top, 0);
    EXPECT_LT(b.bottom, 24);
    EXPECT_NEAR(b.centre_x(), 60.0, 3.0);
    // The baseline for y = −0.5 is about row 20.04, and the last inked row + 1 must fall within a
    // pixel of it.
    EXPECT_NEAR(b.bottom + 1, c.baseline_y(-0.5f), 1.0);  // "Volume" sits on the baseline
}

TEST(Text, PushOneCellTextStartsAtTheLeftAnchor) {
    Text_Canvas c(232, 39);
    cell_text(c, "Track", 0);
    c.set("position", {-4.5f, -0.5f, 0.0f});
    ASSERT_TRUE(c.draw());
    Box b = c.ink();
    ASSERT_FALSE(b.empty());
    // On this 232×39 canvas, the left anchor at −4.5 maps to about column 10.07. The ink may start
    // up to 3 pixels right of it for the glyph's side bearing.
    double anchor = c.anchor_x(-4.5f);  // about 10 pixels
    EXPECT_GE(b.left, std::floor(anchor));
    EXPECT_LE(b.left, anchor + 3);
    EXPECT_LT(b.bottom, 39);
}

struct Align_Case {
    long align;
    const char* edge;
};

TEST(Text, AlignPutsTheInkAtTheAnchor) {
    for (Align_Case a : {Align_Case{0, "left"}, Align_Case{1, "centre"}, Align_Case{2, "right"}}) {
        for (float x : {0.0f, 0.5f, -0.7f}) {
            Text_Canvas c(240, 40);
            cell_text(c, "MMMM", a.align, 16, "Arial", "");
            c.set("position", {x, 0.0f, 0.0f});
            ASSERT_TRUE(c.draw());
            Box b = c.ink();
            ASSERT_FALSE(b.empty());
            double anchor = c.anchor_x(x);
            SCOPED_TRACE(std::string(a.edge) + " at " + std::to_string(x));
            // The measured edge per alignment: left edge, centre, or the exclusive right edge. For
            // x = 0.5 on 240×40, the anchor is 120 + 0.5 × 20 / 0.8284 ≈ 132.07.
            double edge = a.align == 0 ? b.left : (a.align == 1 ? b.centre_x() : b.right + 1);
            EXPECT_NEAR(edge, anchor, a.align == 1 ? 2.0 : 3.0);
        }
    }
}

TEST(Text, FacesAndFonts) {
    // A fresh canvas per call makes the results comparable byte for byte. The draw result is not
    // checked here.
    auto render = [](const char* font, const char* face, const char* text = "Hello") {
        Text_Canvas c(160, 30);
        cell_text(c, text, 1, 18, font, face);
        c.draw();
        return c.pixels();
    };
    // Sums byte 1 of each pixel, the red channel in alpha-first order. With white text on black,
    // more ink gives a larger sum.
    auto ink_sum = [](const std::vector<unsigned char>& px) {
        long s = 0;
        for (size_t i = 1; i < px.size(); i += 4) s += px[i];
        return s;
    };
    std::vector<unsigned char> sans = render("DejaVu Sans", "");
    EXPECT_GT(ink_sum(sans), 0);
    EXPECT_GT(ink_sum(render("Arial", "bold")), ink_sum(render("Arial", "")));
    EXPECT_NE(render("Arial", "italic"), render("Arial", ""));
    // Italic and oblique must give identical pixels.
    EXPECT_EQ(render("Arial", "italic"), render("Arial", "oblique"));
    // fontconfig's substitutes: Arial's and Courier New's widths.
    EXPECT_EQ(render("Arial", ""), render("Liberation Sans", ""));
    EXPECT_EQ(render("Arial Bold", ""), render("Liberation Sans", "bold"));
    EXPECT_EQ(render("Courier New", "bold"), render("Liberation Mono", "bold"));
    EXPECT_NE(render("Courier New", "bold"), render("DejaVu Sans Mono", "bold"));
    // Families fontconfig does not know go by their words.
    EXPECT_EQ(render("No Such Font", ""), sans);
    EXPECT_EQ(render("Avenir Next Demi Bold", ""), render("DejaVu Sans", "bold"));
    EXPECT_EQ(render("Menlo", "", "iiii"), render("DejaVu Sans Mono", "", "iiii"));
    EXPECT_EQ(render("Monaco", "italic", "iiii"), render("DejaVu Sans Mono", "oblique", "iiii"));
    EXPECT_EQ(render("No Such Mono", "", "iiii"), render("DejaVu Sans Mono", "", "iiii"));
    EXPECT_NE(render("Menlo", "", "iiii"), render("Avenir Next", "", "iiii"));  // monospaced is wider
}

// The Push 1 lines' font: "Courier New" bold at size 20 steps 12 pixels a
// character, the pitch of the Push 1 glyph boxes; its capitals stay as
// tall as an em 3/4 of the size high makes them (about 9 rows).
TEST(Text, CourierNewBoldAtSize20AdvancesTwelvePixels) {
    constexpr long width = 240, height = 40;
    Text_Canvas c(width, height);
    // Ten bars of "|" at a left anchor. Each bar's first inked column marks one character step.
    cell_text(c, "||||||||||", 0, 20, "Courier New", "bold");
    c.set("position", {-1.0f, -0.5f, 0.0f});
    ASSERT_TRUE(c.draw());
    const std::vector<unsigned char> px = c.pixels();
    std::vector<long> starts;  // the first inked column of each bar
    bool in_bar = false;
    for (long x = 0; x < width; ++x) {
        bool inked = false;
        // A column counts as inked if any row's red byte passes half intensity, which ignores
        // faint antialiasing at the edges.
        for (long y = 0; y < height && !inked; ++y) inked = px[size_t(y * width + x) * 4 + 1] > 127;
        // A start is recorded only on the step from an uninked column to an inked one.
        if (inked && !in_bar) starts.push_back(x);
        in_bar = inked;
    }
    ASSERT_EQ(starts.size(), 10u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 12) << i;
    cell_text(c, "H", 0, 20, "Courier New", "bold");
    ASSERT_TRUE(c.draw());
    const Box h = c.ink();
    // Size 20 gives an em of 15 pixels (3/4 of the size), and a capital H should be about 9 rows
    // tall.
    EXPECT_NEAR(h.bottom - h.top + 1, 9, 1) << "capitals of an em 15 pixels high";
}

// The inked rows of a canvas, top to bottom, each row as it was drawn.
std::vector<std::vector<unsigned char>> inked_rows(const Text_Canvas& c, long width) {
    const Box b = c.ink();
    const std::vector<unsigned char> px = c.pixels();
    std::vector<std::vector<unsigned char>> rows;
    for (long y = b.top; y <= b.bottom && !b.empty(); ++y)
        rows.emplace_back(px.begin() + y * width * 4, px.begin() + (y + 1) * width * 4);
    return rows;
}

// A line whose descent would hang below its canvas is raised: a line that
// fits the canvas shows whole, marks above capitals and underscores alike;
// a taller one loses rows at its top only (the marks first), never its
// descenders and underscores. Each against the same text with room all
// around.
TEST(Text, ALineLowInItsCanvasIsRaisedToShowItsDescenders) {
    // The first case sits low in a canvas it fits. The second is a line taller than its 15-row
    // canvas.
    struct Low_Line {
        const char* what;
        long height, size;
        float y;
    };
    const Low_Line lines[] = {
        {"placed 2 rows from the bottom", 40, 20, -0.75f},
        {"taller than its canvas", 15, 20, -0.5f},
    };
    constexpr long width = 200;
    for (const Low_Line& l : lines) {
        for (const char* text : {"ÅÉÖgjpqy_T1|", "after_replug"}) {
            SCOPED_TRACE(std::string(l.what) + ": " + text);
            // The room canvas is 4 × size rows high (80 here) and has its own name, so both can be
            // registered at once.
            Text_Canvas cell(width, l.height), room(width, 4 * l.size, "text_test_canvas_b");
            // DejaVu's descender is as deep as its underscore reaches, so a
            // raise by it leaves no empty row below the line.
            cell_text(cell, text, 1, l.size, "DejaVu Sans Mono");
            cell_text(room, text, 1, l.size, "DejaVu Sans Mono");
            cell.set("position", {0.0f, l.y, 0.0f});
            ASSERT_TRUE(cell.draw() && room.draw());
            const auto shown = inked_rows(cell, width), whole = inked_rows(room, width);
            ASSERT_FALSE(shown.empty());
            // Only a line taller than its canvas may lose rows, and then it keeps exactly as many
            // rows as the canvas has.
            EXPECT_EQ(shown.size(), std::min<size_t>(whole.size(), size_t(l.height)));
            // Comparing from the bottom up means any rows lost must be the top ones.
            EXPECT_TRUE(std::equal(shown.rbegin(), shown.rend(), whole.rbegin()));
        }
    }
}

TEST(Text, SizeAndScaleGiveTheSameEm) {
    Text_Canvas a(120, 25), b(120, 25, "text_test_canvas_b");
    cell_text(a, "Abc", 1, 18);
    cell_text(b, "Abc", 1, 18);
    b.set("scale", {2.0f, 2.0f, 1.0f});  // scale 1 is size 9
    ASSERT_TRUE(a.draw() && b.draw());
    // Size 18 and size 18 made from scale 2 at size 9 must give identical pixels.
    EXPECT_EQ(a.pixels(), b.pixels());
    Box big = a.ink();
    cell_text(a, "Abc", 1, 9);
    a.draw();
    // Size 9 alone must give shorter ink than size 18.
    EXPECT_LT(a.ink().bottom - a.ink().top, big.bottom - big.top);
}

TEST(Text, ColourAndAlphaBlendOverTheBackground) {
    Text_Canvas c(120, 25);
    cell_text(c, "M");
    c.set("color", {1.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(c.draw());
    std::vector<unsigned char> px = c.pixels();
    bool full = false;
    for (size_t i = 0; i < px.size(); i += 4) {
        // With red text on opaque black, alpha stays 255, green and blue stay 0, and only red
        // varies.
        EXPECT_EQ(px[i], 255);
        EXPECT_EQ(px[i + 2], 0);
        EXPECT_EQ(px[i + 3], 0);
        full = full || px[i + 1] == 255;
    }
    EXPECT_TRUE(full);
    c.set("color", {1.0f, 0.0f, 0.0f, 0.5f});
    ASSERT_TRUE(c.draw());
    px = c.pixels();
    int most = 0;
    for (size_t i = 0; i < px.size(); i += 4) most = std::max<int>(most, px[i + 1]);
    // At alpha 0.5 over black, full red blends to 0.5 × 255 = 127.5, so the brightest red byte is
    // about 127.
    EXPECT_NEAR(most, 127, 1);
}

TEST(Text, HostileValuesDrawSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Text_Canvas c(120, 25);
    // Zero and negative sizes draw nothing, but the frame still succeeds.
    for (long size : {0L, -5L}) {
        cell_text(c, "Hidden", 1, size);
        ASSERT_TRUE(c.draw());
        EXPECT_TRUE(c.ink().empty()) << size;
    }
    cell_text(c, "Huge", 1, 1000000);  // clamped to 256 pixels: clipped, but drawn
    ASSERT_TRUE(c.draw());
    EXPECT_FALSE(c.ink().empty());
    // NaN, infinite, negative and huge scales may draw anything but must not make the frame fail.
    for (std::vector<float> scale : {std::vector<float>{nan, nan, 1}, {inf, inf, 1}, {-2, -2, 1}, {1e30f, 1e30f, 1}}) {
        cell_text(c, "Scaled");
        c.set("scale", scale);
        EXPECT_TRUE(c.draw());
    }
    cell_text(c, "Origin");
    c.set("position", {0.0f, 0.0f, 0.0f});
    c.draw();
    std::vector<unsigned char> at_origin = c.pixels();
    c.set("position", {nan, inf, -inf});  // non-finite values count as 0
    c.draw();
    EXPECT_EQ(c.pixels(), at_origin);
    // Positions this far away leave the canvas untouched.
    for (std::vector<float> far : {std::vector<float>{1e30f, 0, 0}, {-1e30f, 1e30f, 0}, {0, -3.4e38f, 0}}) {
        c.set("position", far);
        ASSERT_TRUE(c.draw());
        EXPECT_TRUE(c.ink().empty());
    }
    // Out-of-range align values still draw text.
    for (long align : {-7L, 99L}) {
        cell_text(c, "Aligned", align);
        EXPECT_TRUE(c.draw());
        EXPECT_FALSE(c.ink().empty());
    }
    // A 20000-character line, and tabs, newlines and DEL, must draw without a failing frame.
    cell_text(c, std::string(20000, 'W').c_str());
    EXPECT_TRUE(c.draw());
    cell_text(c, "tab\tnew\nline\x7f");
    EXPECT_TRUE(c.draw());
}

TEST(Text, InvalidUtf8DrawsReplacementCharacters) {
    const char* replacement = "\xef\xbf\xbd";
    struct Case {
        std::string text, same_as;
    };
    // Each malformed sequence is expected to draw like an explicit U+FFFD string. The overlong
    // pair gives 2 replacements, the surrogate 3 and the out-of-range 4-byte form 4.
    const Case cases[] = {
        {"\xff", replacement},
        {"a\xc3", std::string("a") + replacement},                      // cut off at the end
        {"\xe2\x82z", std::string(replacement) + "z"},                   // cut off before another character
        {"\xc0\xaf", std::string(replacement) + replacement},           // overlong
        {"\xed\xa0\x80", std::string(replacement) + replacement + replacement},  // surrogate
        {"\xf4\x90\x80\x80", std::string(replacement) + replacement + replacement + replacement},  // beyond U+10FFFF
        {"\xc3\xa9", "\xc3\xa9"},                                        // valid
    };
    for (const Case& k : cases) {
        Text_Canvas a(120, 25), b(120, 25, "text_test_canvas_b");
        cell_text(a, k.text.c_str());
        cell_text(b, k.same_as.c_str());
        ASSERT_TRUE(a.draw() && b.draw());
        EXPECT_FALSE(a.ink().empty());
        // Prints the expected string's length to tell the cases apart on failure.
        EXPECT_EQ(a.pixels(), b.pixels()) << k.same_as.size();
    }
}

TEST(Text, RendererRefusesMissingOrUnfitMatrices) {
    struct Case {
        const char* label;
        Jit_Handle matrix;
    };
    // Each matrix is unfit in one way: element type, plane count or dimension count.
    Case cases[] = {
        {"float32", make_matrix("float32", 4, {8, 8})},
        {"3 planes", make_matrix("char", 3, {8, 8})},
        {"1 dimension", make_matrix("char", 4, {8})},
        {"3 dimensions", make_matrix("char", 4, {8, 8, 2})},
    };
    symbol* name = gensym("text_test_unfit");
    Jit_Handle render(jit_object_new(gensym("jit_gl_render"), name));
    Jit_Handle text(jit_object_new(gensym("jit_gl_text"), name));
    jit_attr_setsym(text.get(), gensym("text"), gensym("x"));
    // Nothing is registered under the name yet, so erase and drawclients both report failure.
    EXPECT_NE(jit_object_method(render.get(), gensym("erase")), nullptr) << "no matrix of that name";
    EXPECT_NE(jit_object_method(render.get(), gensym("drawclients")), nullptr);
    for (Case& c : cases) {
        ASSERT_TRUE(c.matrix) << c.label;
        ASSERT_EQ(jit_object_register(c.matrix.get(), name), c.matrix.get());
        // The first 8 bytes are sampled before and after, to show a refused frame writes nothing
        // into the matrix.
        std::vector<unsigned char> before(data_of(c.matrix.get()), data_of(c.matrix.get()) + 8);
        EXPECT_NE(jit_object_method(render.get(), gensym("erase")), nullptr) << c.label;
        EXPECT_NE(jit_object_method(render.get(), gensym("drawclients")), nullptr) << c.label;
        EXPECT_EQ(before, std::vector<unsigned char>(data_of(c.matrix.get()), data_of(c.matrix.get()) + 8));
        // The name is freed so the next case's matrix can take it.
        jit_object_unregister(c.matrix.get());
    }
    Jit_Handle nowhere(jit_object_new(gensym("jit_gl_render"), nullptr));
    // A renderer created with no name cannot erase, yet swap still succeeds.
    EXPECT_NE(jit_object_method(nowhere.get(), gensym("erase")), nullptr);
    EXPECT_EQ(jit_object_method(nowhere.get(), gensym("swap")), nullptr);
    // Wrong attribute values are refused.
    EXPECT_NE(jit_attr_setlong(text.get(), gensym("text"), 5), MAX_ERR_NONE);
    EXPECT_NE(jit_attr_setsym(text.get(), gensym("no_such_attribute"), name), MAX_ERR_NONE);
    // Typed calls with zero arguments or a null argument list are refused.
    EXPECT_NE(jit_object_method_typed(text.get(), gensym("color"), 0, nullptr, nullptr), MAX_ERR_NONE);
    EXPECT_NE(jit_object_method_typed(text.get(), gensym("color"), 4, nullptr, nullptr), MAX_ERR_NONE);
    EXPECT_NE(jit_attr_setfloat_array(text.get(), gensym("color"), 4, nullptr), MAX_ERR_NONE);
}

TEST(Text, RendererFollowsItsMatrixByName) {
    Text_Canvas c(120, 25);
    cell_text(c, "Resized");
    ASSERT_TRUE(c.draw());
    // The cell grows: the matrix gets a new layout under the same name.
    t_jit_matrix_info bigger = matrix_info("char", 4, {232, 39});
    // Same name, new layout: the next frame must use 232×39 without the renderer being told.
    ASSERT_EQ(method1(c.matrix(), "setinfo", &bigger), nullptr);
    ASSERT_TRUE(c.draw());
    unsigned char* d = data_of(c.matrix());
    long inked_right_half = 0;
    for (long y = 0; y < 39; ++y)
        for (long x = 0; x < 232; ++x) {
            // Byte 0 is alpha, 255 after an opaque erase, and it is checked at every pixel of the
            // new size.
            ASSERT_EQ(d[(y * 232 + x) * 4], 255) << x << "," << y;  // erased everywhere
            if (x >= 116 && d[(y * 232 + x) * 4 + 1]) ++inked_right_half;
        }
    // Centred text on 232 columns must reach past column 116.
    EXPECT_GT(inked_right_half, 0);  // centred on the new width
    // A matrix freed under the renderer is found missing, not used.
    void* name_owner = jit_object_findregistered(gensym("text_test_canvas"));
    ASSERT_EQ(name_owner, c.matrix());
    // Only the name binding is dropped, and c's handle still owns the matrix. With the name gone,
    // the frame reports failure.
    jit_object_unregister(c.matrix());
    EXPECT_FALSE(c.draw());
}

TEST(Text, ConcurrentDrawsMatchSerialOnes) {
    // Each canvas has its own name, so two threads draw to different matrices. Each run records 12
    // frames (4 labels × 3 sizes) of varied fonts and faces.
    auto draw_labels = [](const char* canvas_name, std::vector<std::vector<unsigned char>>* out) {
        Text_Canvas c(120, 25, canvas_name);
        for (const char* label : {"Alpha", "Beta", "Gamma", "Delta"}) {
            for (int size : {12, 17, 23}) {
                cell_text(c, label, 1, size, size == 17 ? "Arial" : "Courier New", size == 23 ? "italic" : "bold");
                c.draw();  // no critical region: the runtime's own locks must do
                out->push_back(c.pixels());
            }
        }
    };
    std::vector<std::vector<unsigned char>> serial, a, b;
    draw_labels("text_test_serial", &serial);
    std::thread ta([&] { draw_labels("text_test_thread_a", &a); });
    std::thread tb([&] { draw_labels("text_test_thread_b", &b); });
    ta.join();
    tb.join();
    // Threaded frames must equal the serial ones byte for byte.
    EXPECT_EQ(a, serial);
    EXPECT_EQ(b, serial);
}

// One recorded rasteriser call. The argb pointer is kept so it can be compared with the matrix
// data.
struct Hook_Call {
    unsigned char* argb;
    long width, height, rowbytes;
    std::string text;
    float color[4];
    long align;
    double size;
    float position[3];
};

void record_call(void* ctx, unsigned char* argb, long width, long height, long rowbytes, const char* text,
                 const float color[4], long align, double size_px, const float position[3]) {
    // The colour and position values are copied, not the pointers passed in.
    Hook_Call call{argb, width, height, rowbytes, text, {}, align, size_px, {}};
    std::memcpy(call.color, color, sizeof call.color);
    std::memcpy(call.position, position, sizeof call.position);
    static_cast<std::vector<Hook_Call>*>(ctx)->push_back(call);
    // A marker written into the first byte shows the hook's drawing is what ends up in the matrix.
    argb[0] = 42;  // the hook draws into the erased canvas
}

TEST(Text, StandInRasteriserReceivesEveryClient) {
    std::vector<Hook_Call> calls;
    Text_Canvas c(120, 25);
    void* second = c.add_text();
    // This text is bound to another name, so the renderer never passes it to the hook.
    Jit_Handle elsewhere(jit_object_new(gensym("jit_gl_text3d"), gensym("text_test_elsewhere")));
    jit_attr_setsym(elsewhere.get(), gensym("text"), gensym("not drawn"));
    cell_text(c, "first", 2, 20);
    c.set("color", {0.25f, 0.5f, 0.75f, 1.0f});
    c.set("text", "second", second);
    c.set("scale", {2.0f, 2.0f, 1.0f}, second);
    c.set("position", {-4.5f, -0.5f, 0.0f}, second);
    // The hook is set for one frame only and cleared right after it.
    host_set_text_rasteriser(record_call, &calls);
    ASSERT_TRUE(c.draw());
    host_set_text_rasteriser(nullptr, nullptr);
    ASSERT_EQ(calls.size(), 2u);
    const Hook_Call& a = calls[0];
    EXPECT_EQ(a.argb, data_of(c.matrix()));
    EXPECT_EQ(a.width, 120);
    EXPECT_EQ(a.height, 25);
    // rowbytes is 120 × 4 = 480, the packed stride of the canvas.
    EXPECT_EQ(a.rowbytes, 480);
    EXPECT_EQ(a.text, "first");
    EXPECT_EQ(a.align, 2);
    // Size 20 × 3/4 = 15.
    EXPECT_DOUBLE_EQ(a.size, 15.0);  // the em in pixels: 3/4 of the size
    EXPECT_EQ(std::vector<float>(a.color, a.color + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(std::vector<float>(a.position, a.position + 3), (std::vector<float>{0.0f, -0.5f, 0.0f}));
    const Hook_Call& b = calls[1];  // creation order
    EXPECT_EQ(b.text, "second");
    // The default size 9 with scale 2 acts as size 18, and 18 × 3/4 = 13.5.
    EXPECT_DOUBLE_EQ(b.size, 13.5);  // scale 2 is size 18
    EXPECT_EQ(b.position[0], -4.5f);
    EXPECT_EQ(c.pixels()[0], 42);
    // Null restores FreeType.
    ASSERT_TRUE(c.draw());
    // The second frame adds no calls, so the cleared hook is no longer used, and the default
    // drawing inks the canvas.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(c.ink().empty());
}

}  // namespace
