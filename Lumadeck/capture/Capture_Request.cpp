/*
 * Reads the capture arguments by position; each one absent from the end of the list keeps its
 * default from Capture_Request.
 */
#include "capture/Capture_Request.h"

#include <cfloat>
#include <climits>
#include <limits>

#include "AtomList.h"

namespace {

enum Argument { SLOT, X, Y, W, H, SCALE, MATRIX, WINDOW };

// An index past the atom count gives the default; out-of-range numbers clamp, so 5000000000
// becomes INT_MAX.
int int_at(const atom* av, long ac, int index, int absent) {
    if (index >= ac) return absent;
    const t_atom_long v = atom_getlong(&av[index]);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

// A value beyond a float's range becomes an infinity, which the capture
// refuses, rather than an undefined conversion.
float float_at(const atom* av, int index) {
    const double v = atom_getfloat(&av[index]);
    if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return float(v);
}

// A null symbol or name reads as empty text.
std::string text_at(const atom* av, int index) {
    const symbol* s = atom_getsym(&av[index]);
    return s && s->s_name ? s->s_name : "";
}

}  // namespace

Capture_Request Capture_Request::read(const AtomList& list) {
    const long ac = list.size();
    const atom* av = list.argv();
    Capture_Request r;
    // No atoms at all, as for grab, gives every default.
    if (!av) return r;
    r.slot = int_at(av, ac, SLOT, r.slot);
    r.x = int_at(av, ac, X, r.x);
    r.y = int_at(av, ac, Y, r.y);
    r.w = int_at(av, ac, W, r.w);
    r.h = int_at(av, ac, H, r.h);
    if (ac > SCALE) r.scale = float_at(av, SCALE);
    // A matrix atom sets has_matrix even when its text is empty.
    if (ac > MATRIX) {
        r.has_matrix = true;
        r.matrix = text_at(av, MATRIX);
    }
    if (ac > WINDOW) r.window = text_at(av, WINDOW);
    return r;
}
