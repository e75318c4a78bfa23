/*
 * Describes the four cell types a matrix can hold, by kind and byte size, and converts one plane
 * value at a time through double. read and write go through memcpy, so the bytes need no
 * particular alignment. write clamps and rounds into the target type, and scale_to gives the
 * factor a copy between char and float matrices multiplies by.
 */
#include "jit_cell_type.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const Jit_Cell_Type kTypes[] = {
    {Jit_Cell_Type::CHAR, 1},
    {Jit_Cell_Type::LONG, 4},
    {Jit_Cell_Type::FLOAT32, 4},
    {Jit_Cell_Type::FLOAT64, 8},
};
const char* const kNames[] = {"char", "long", "float32", "float64"};

double clamp(double v, double lo, double hi) {
    if (std::isnan(v)) return 0.0;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Compares symbol pointers with the interned names, so only a symbol that gensym made from one of
// the four names matches.
const Jit_Cell_Type* Jit_Cell_Type::find(symbol* name) {
    if (!name) return nullptr;
    for (const Jit_Cell_Type& t : kTypes)
        if (name == name_of(t.kind)) return &t;
    return nullptr;
}

symbol* Jit_Cell_Type::name_of(Kind kind) {
    // Interned once: a lookup on the drawing path must not take the symbol table's lock.
    static symbol* const names[] = {gensym(kNames[0]), gensym(kNames[1]), gensym(kNames[2]), gensym(kNames[3])};
    // The array is indexed by kind, so the enum's order must stay the same as kNames.
    return names[kind];
}

double Jit_Cell_Type::read(const unsigned char* p) const {
    switch (kind) {
    case CHAR: return *p;
    case LONG: { int32_t v; std::memcpy(&v, p, sizeof v); return v; }
    case FLOAT32: { float v; std::memcpy(&v, p, sizeof v); return v; }
    case FLOAT64: { double v; std::memcpy(&v, p, sizeof v); return v; }
    }
    return 0.0;
}

void Jit_Cell_Type::write(unsigned char* p, double v) const {
    switch (kind) {
    // e.g. 300.4 becomes 255, -3 becomes 0, and 127.5 rounds away from zero to 128.
    case CHAR: *p = static_cast<unsigned char>(std::lround(clamp(v, 0.0, 255.0))); break;
    case LONG: {
        int32_t i = static_cast<int32_t>(std::llround(clamp(v, INT32_MIN, INT32_MAX)));
        std::memcpy(p, &i, sizeof i);
        break;
    }
    case FLOAT32: {
        float f = static_cast<float>(clamp(v, -FLT_MAX, FLT_MAX));
        std::memcpy(p, &f, sizeof f);
        break;
    }
    case FLOAT64: {
        double d = clamp(v, -DBL_MAX, DBL_MAX);
        std::memcpy(p, &d, sizeof d);
        break;
    }
    }
}

double Jit_Cell_Type::scale_to(const Jit_Cell_Type& other) const {
    // e.g. a char value of 255 times 1/255 gives 1.0 in a float matrix; long-to-float and
    // same-type copies use 1.0.
    if (kind == CHAR && other.is_float()) return 1.0 / 255.0;
    if (is_float() && other.kind == CHAR) return 255.0;
    return 1.0;
}
