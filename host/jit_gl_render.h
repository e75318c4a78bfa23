// The renderer: erases the matrix its "drawto" names with "erase_color" and
// draws into it every text object whose "drawto" names the same matrix.
// The matrix is looked up by name at each message, so a renderer never
// holds a pointer to a matrix that may be freed or replaced.
#pragma once

#include "jit_object.h"
#include "jit_text_painter.h"

class Jit_GL_Render : public Jit_Object {
public:
    Jit_GL_Render(symbol* classname, symbol* drawto);

    // "erase", "drawclients", "swap": null on success.
    void* call(symbol* method, void* const* args, int argc) override;
    // Attributes "drawto", "erase_color" and the same three messages.
    t_max_err send(symbol* selector, long ac, const atom* av) override;

private:
    bool erase();
    bool draw_clients();
    // The drawto matrix as a canvas: a char matrix of 4 planes and 2 dimensions.
    bool target(const char* operation, Jit_Canvas* canvas);
    // True with *result set when the selector is one of the three messages.
    bool message(symbol* selector, bool* result);

    symbol* drawto_;
    float erase_color_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
