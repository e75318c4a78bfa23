// A text object: what to draw and how. The renderer whose "drawto" equals
// this object's "drawto" draws it (Jit_Text_Painter gives the geometry).
//
// Attributes: "drawto", "text", "font", "face" (symbols); "align", "size"
// (longs); "position" (3 floats), "color" (4 floats, RGBA), "scale" (3
// floats). Whichever of "size" and "scale" was set last gives the em size.
// Defaults: white, align 0, position (0, 0, 0), font "Arial" (DejaVu Sans),
// size 12, no text.
//
// Size to pixels, one model for both attributes: "scale" s is size 9 × s
// (a text matrix sends size / 9 as the scale on hosts whose text object has
// no "size"), and size n is an em of 3/4 × n pixels.
//
// Why 3/4: the layouts that draw text give a line of size n about n rows
// (size 15 in 15-row cells, 20 in the 20 rows of a Push 1 line that reach
// the display, 22 and 25 in taller ones), so a size is the height of a
// line, not of an em. A line of DejaVu, which stands in for the host's
// fonts, reaches from its ascender (the ring of Å, 0.93 em above the
// baseline) to its descender (the underscore, 0.24 em below): 1.16 em, plus
// up to a row at each end where an edge falls between rows. At 3/4 pixel of
// em per unit a line of size n is 0.87 n rows high (13 rows at size 15) and
// its capitals and the dots of i and j 0.57 n (12 rows at size 20, all a
// Push 1 line has above its baseline). At 4/5, the next simple ratio, the
// dots of size 20 need a 13th row there and are cut.
#pragma once

#include "jit_object.h"
#include "jit_text_painter.h"

class Jit_GL_Text : public Jit_Object {
public:
    static constexpr double kEmPerSize = 0.75;  // pixels of em per unit of size
    static constexpr double kSizePerScale = 9.0;
    static constexpr long kDefaultSize = 12;

    // The em in pixels of a size (any number; the painter refuses ems of 0
    // or less and clamps the rest).
    static double em_of_size(double size) { return size * kEmPerSize; }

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
