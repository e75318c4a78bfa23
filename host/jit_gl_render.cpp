/*
 * Implements the renderer object. Its three messages arrive either as jit_object_method calls or
 * through send, and both paths route through message(). target() looks the drawto name up in the
 * registry on each use and checks that the matrix is a 2-dimensional char matrix of 4 planes
 * before exposing its bytes as a canvas. erase() fills that canvas with erase_color_, and
 * draw_clients() walks the registry, asking each text object bound to the same name to draw into
 * it.
 */
#include "jit_gl_render.h"

#include <algorithm>
#include <cstring>

#include "jit_gl_text.h"
#include "jit_log.h"
#include "jit_matrix.h"
#include "jit_registry.h"

namespace {

bool is(symbol* s, const char* name) { return !std::strcmp(s->s_name, name); }

}  // namespace

Jit_GL_Render::Jit_GL_Render(symbol* classname, symbol* drawto) : Jit_Object(classname), drawto_(drawto) {}

bool Jit_GL_Render::message(symbol* selector, bool* result) {
    if (is(selector, "erase")) *result = erase();
    else if (is(selector, "drawclients")) *result = draw_clients();
    else if (is(selector, "swap")) *result = true;  // the frame is complete in the matrix already
    else return false;
    return true;
}

void* Jit_GL_Render::call(symbol* method, void* const*, int) {
    bool ok;
    if (!message(method, &ok)) return nullptr;
    // Null means success or an unknown method; a failed erase or drawclients returns
    // MAX_ERR_GENERIC cast to a pointer.
    return ok ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(MAX_ERR_GENERIC));
}

t_max_err Jit_GL_Render::send(symbol* selector, long ac, const atom* av) {
    if (!selector) return unknown(selector);
    bool ok;
    // Messages are tried first, so "erase" sent with atoms runs the message and ignores the atoms.
    if (message(selector, &ok)) return ok ? MAX_ERR_NONE : MAX_ERR_GENERIC;
    if (is(selector, "drawto")) ok = read_symbol(selector, ac, av, &drawto_);
    else if (is(selector, "erase_color")) ok = read_floats(selector, ac, av, erase_color_, 4);
    else return unknown(selector);
    return ok ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

bool Jit_GL_Render::target(const char* operation, Jit_Canvas* canvas) {
    const char* name = drawto_ ? drawto_->s_name : "";
    Jit_Object* found = drawto_ ? Jit_Registry::instance().find_named(drawto_) : nullptr;
    Jit_Matrix* m = found ? found->as_matrix() : nullptr;
    if (!m) {
        jit_error("jit_gl_render %s: no matrix named \"%s\"", operation, name);
        return false;
    }
    const t_jit_matrix_info& info = m->info();
    if (m->cell_type().kind != Jit_Cell_Type::CHAR || info.planecount != 4 || info.dimcount != 2) {
        jit_error("jit_gl_render %s: matrix \"%s\" is not a 2-dimensional char matrix of 4 planes (%s, %ld planes, %ld dimensions)",
                  operation, name, info.type->s_name, info.planecount, info.dimcount);
        return false;
    }
    *canvas = Jit_Canvas{m->data(), info.dim[0], info.dim[1], info.dimstride[1]};
    return true;
}

bool Jit_GL_Render::erase() {
    Jit_Canvas canvas;
    if (!target("erase", &canvas)) return false;
    // Bytes are stored alpha first: erase_color_ is red, green, blue, alpha, so its index 3 leads.
    const unsigned char argb[4] = {Jit_Text_Painter::colour_byte(erase_color_[3]),
                                   Jit_Text_Painter::colour_byte(erase_color_[0]),
                                   Jit_Text_Painter::colour_byte(erase_color_[1]),
                                   Jit_Text_Painter::colour_byte(erase_color_[2])};
    if (canvas.width <= 0 || canvas.height <= 0) return true;
    // The first pixel, the first row by doubling block copies, then that
    // row copied to the others: a few copies, not a store per pixel.
    unsigned char* first = canvas.argb;
    const size_t row = size_t(canvas.width) * sizeof argb;
    std::memcpy(first, argb, sizeof argb);
    // e.g. width 5 gives a 20-byte row. Copies of 4, 8 and 4 bytes bring the filled length to 8,
    // 16 and 20, and each copy reads only the part already filled, so source and destination never
    // overlap.
    for (size_t done = sizeof argb; done < row; done *= 2) std::memcpy(first + done, first, std::min(done, row - done));
    for (long y = 1; y < canvas.height; ++y) std::memcpy(first + y * canvas.rowbytes, first, row);
    return true;
}

bool Jit_GL_Render::draw_clients() {
    Jit_Canvas canvas;
    if (!target("drawclients", &canvas)) return false;
    Jit_Registry::instance().for_each_object([&](Jit_Object* o) {
        Jit_GL_Text* text = o->as_text();
        // Text objects are matched by drawto symbol pointer, the same name this renderer looked up
        // its matrix by.
        if (text && text->drawto() == drawto_) text->draw(canvas);
    });
    return true;
}
