/*
 * Holds a text object's attributes and passes them to the shared painter. send hands each selector
 * to an argument reader that writes straight into drawto_, text_ or params_. The size and scale
 * attributes both rewrite the em width and height. draw copies params_, attaches the current text
 * and paints the copy.
 */
#include "jit_gl_text.h"

#include <cstring>

namespace {

bool is(symbol* s, const char* name) { return !std::strcmp(s->s_name, name); }

}  // namespace

Jit_GL_Text::Jit_GL_Text(symbol* classname, symbol* drawto)
    : Jit_Object(classname), drawto_(drawto), text_(gensym("")) {
    // The em starts at the default size 12, which gives 12 pixels wide and 12 × 0.75 = 9 pixels
    // high. The text pointer stays null here because draw supplies it.
    params_ = Jit_Text_Params{nullptr,
                              {0.0f, 0.0f, 0.0f},
                              {1.0f, 1.0f, 1.0f, 1.0f},
                              0,
                              gensym("Arial"),
                              gensym(""),
                              em_width_of_size(double(kDefaultSize)),
                              em_height_of_size(double(kDefaultSize))};
}

t_max_err Jit_GL_Text::send(symbol* selector, long ac, const atom* av) {
    if (!selector) return unknown(selector);
    bool ok;
    if (is(selector, "drawto")) ok = read_symbol(selector, ac, av, &drawto_);
    else if (is(selector, "text")) ok = read_symbol(selector, ac, av, &text_);
    else if (is(selector, "font")) ok = read_symbol(selector, ac, av, &params_.font);
    else if (is(selector, "face")) ok = read_symbol(selector, ac, av, &params_.face);
    else if (is(selector, "align")) ok = read_long(selector, ac, av, &params_.align);
    else if (is(selector, "position")) ok = read_floats(selector, ac, av, params_.position, 3);
    else if (is(selector, "color")) ok = read_floats(selector, ac, av, params_.color, 4);
    else if (is(selector, "size")) ok = set_size(selector, ac, av);
    else if (is(selector, "scale")) ok = set_scale(selector, ac, av);
    else return unknown(selector);
    // A reader that rejects its arguments has already logged and left its field unchanged, so a
    // failed attribute only becomes MAX_ERR_GENERIC here.
    return ok ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

bool Jit_GL_Text::set_size(symbol* attr, long ac, const atom* av) {
    long size;
    if (!read_long(attr, ac, av, &size)) return false;
    params_.em_x = em_width_of_size(static_cast<double>(size));
    params_.em_y = em_height_of_size(static_cast<double>(size));
    return true;
}

bool Jit_GL_Text::set_scale(symbol* attr, long ac, const atom* av) {
    if (!read_floats(attr, ac, av, scale_, 3)) return false;
    // Scale 2 across gives size 2 × 9 = 18, an em 18 pixels wide. Scale 2 down gives 18 × 0.75 =
    // 13.5 pixels high.
    params_.em_x = em_width_of_size(scale_[0] * kSizePerScale);
    params_.em_y = em_height_of_size(scale_[1] * kSizePerScale);
    return true;
}

void Jit_GL_Text::draw(const Jit_Canvas& canvas) const {
    Jit_Text_Params p = params_;
    // params_.text itself stays null, and only the copy carries the current text's name to the
    // painter.
    p.text = text_->s_name;
    Jit_Text_Painter::instance().paint(canvas, p);
}
