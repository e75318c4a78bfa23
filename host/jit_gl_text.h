// A text object: what to draw and how. The renderer whose "drawto" equals
// this object's "drawto" draws it (Jit_Text_Painter gives the geometry).
//
// Attributes: "drawto", "text", "font", "face" (symbols); "align", "size"
// (longs); "position" (3 floats), "color" (4 floats, RGBA), "scale" (3
// floats). Whichever of "size" and "scale" was set last gives the em size.
// Defaults: white, align 0, position (0, 0, 0), font "Arial" (Liberation Sans),
// size 12, no text.
//
// Size to pixels, one model for both attributes: "scale" s is size 9 × s
// (a text matrix sends size / 9 as the scale on hosts whose text object has
// no "size"), and size n is an em n pixels wide and 3/4 × n pixels high.
//
// Why the axes differ. Across, the widths are the fonts': the text grids
// the layouts were made for count on them. A Push 1 line is "Courier New"
// at size 20, which advances 0.6 em a character: with an em of size pixels
// that is 12 pixels, the pitch of the Push 1 glyph boxes, so character i of
// a block sits in box i. Down, a size is the height of a whole line, not of
// an em: the layouts give a line of size n about n rows (size 15 in 15-row
// cells, 20 in the 20 rows of a Push 1 line that reach the display, 22 and
// 25 in taller ones). A line of the fonts we draw with reaches from the
// ascender (the ring of Å, 0.93 em above the baseline) to the descender
// (the underscore, 0.24 em below): 1.16 em, plus up to a row at each end
// where an edge falls between rows. At 3/4 pixel of em height per unit a
// line of size n is 0.87 n rows high (13 rows at size 15) and its capitals
// and the dots of i and j 0.57 n (12 rows at size 20, all a Push 1 line has
// above its baseline). At 4/5, the next simple ratio, the dots of size 20
// need a 13th row there and are cut. So the em is squeezed in height only.
#pragma once

#include "jit_object.h"
#include "jit_text_painter.h"

class Jit_GL_Text : public Jit_Object {
public:
    static constexpr double kEmWidthPerSize = 1.0;    // pixels of em width per unit of size
    static constexpr double kEmHeightPerSize = 0.75;  // pixels of em height per unit of size
    static constexpr double kSizePerScale = 9.0;
    static constexpr long kDefaultSize = 12;

    // The em's width and height in pixels of a size (any number; the
    // painter refuses ems of 0 or less and clamps the rest).
    static double em_width_of_size(double size) { return size * kEmWidthPerSize; }
    static double em_height_of_size(double size) { return size * kEmHeightPerSize; }

    Jit_GL_Text(symbol* classname, symbol* drawto);

    t_max_err send(symbol* selector, long ac, const atom* av) override;
    Jit_GL_Text* as_text() override { return this; }

    symbol* drawto() const { return drawto_; }
    void draw(const Jit_Canvas& canvas) const;

private:
    bool set_size(symbol* attr, long ac, const atom* av);
    bool set_scale(symbol* attr, long ac, const atom* av);

    symbol* drawto_;
    symbol* text_;
    Jit_Text_Params params_;
    float scale_[3] = {1.0f, 1.0f, 1.0f};
};
