// A text object: what to draw and how. The renderer whose "drawto" equals
// this object's "drawto" draws it (Jit_Text_Painter gives the geometry).
//
// Attributes: "drawto", "text", "font", "face" (symbols); "align", "size"
// (longs); "position" (3 floats), "color" (4 floats, RGBA), "scale" (3
// floats). Whichever of "size" and "scale" was set last gives the em size.
// Defaults: white, align 0, position (0, 0, 0), font "Arial" (DejaVu Sans),
// size 12, no text.
#pragma once

#include "jit_object.h"
#include "jit_text_painter.h"

class Jit_GL_Text : public Jit_Object {
public:
    // Scale 1 is an em of this many pixels.
    static constexpr double kPixelsPerScale = 9.0;
    static constexpr long kDefaultSize = 12;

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
