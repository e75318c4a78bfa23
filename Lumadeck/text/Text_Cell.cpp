/*
 * Implements Text_Cell's content transfer, comparison, reset and dump line. The helpers at the top
 * act only on the red, green and blue channels, except copy_rgba, which also copies alpha.
 */
#include "text/Text_Cell.h"

#include <cstdio>

#include "text/Text_Matrix.h"

namespace {

bool rgb_equal(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool rgb_is(const float* c, float value) {
    return c[0] == value && c[1] == value && c[2] == value;
}

void set_rgb(float* c, float value) {
    c[0] = c[1] = c[2] = value;
}

void copy_rgba(float* to, const float* from) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
}

}  // namespace

Text_Cell& Text_Cell::operator=(Text_Cell& other) {
    if (&other == this) return *this;
    // The pictures move, so the source has no caches and prepare_caches makes new ones when it is
    // next drawn; dirty and value_changed are not copied either.
    render_buf = std::move(other.render_buf);
    overlay_buf = std::move(other.overlay_buf);
    text = other.text;
    font = other.font;
    align = other.align;
    size = other.size;
    auto_fg = other.auto_fg;
    v = other.v;
    copy_rgba(fg, other.fg);
    copy_rgba(bg, other.bg);
    copy_rgba(overlay, other.overlay);
    copy_rgba(erase, other.erase);
    return *this;
}

bool Text_Cell::operator==(const Text_Cell& other) const {
    return text == other.text && rgb_equal(fg, other.fg) && rgb_equal(bg, other.bg);
}

// Exact float compares against the cleared colours; alpha, font and bar value do not count.
bool Text_Cell::shows_cleared_content() const {
    return rgb_is(bg, 0.0f) && rgb_is(fg, 1.0f) && text.empty();
}

bool Text_Cell::clear(bool check) {
    // Measured before the reset; without check, dirty keeps its old value and is returned as it
    // was.
    if (check) dirty = !shows_cleared_content();
    render_buf.reset();
    overlay_buf.reset();
    set_rgb(bg, 0.0f);
    // A Push 1 matrix keeps its amber text colour.
    if (!(matrix && matrix->p1)) set_rgb(fg, 1.0f);
    text.clear();
    // overlay, erase, font, size and alignment are kept.
    v = 100;
    return dirty;
}

std::string Text_Cell::to_string(bool short_form) const {
    char buf[TO_STRING_BYTES];
    if (short_form) {
        // snprintf cuts the line at TO_STRING_BYTES - 1 characters, so long text is truncated.
        std::snprintf(buf, sizeof buf, "text: %s, pos: %dx%d, d: %d, s:%d", text.c_str(), x, y, dirty, size);
    } else {
        std::snprintf(buf, sizeof buf, "text: %s, pos: %dx%d(%dx%d), d: %d, v: %d, bg: %.2f.%.2f.%.2f.%.2f",
                      text.c_str(), col, row, x, y, dirty, v, bg[0], bg[1], bg[2], bg[3]);
    }
    return buf;
}
