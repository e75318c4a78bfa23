// The cell types a matrix can hold, and how one plane value of each is read
// and written when matrices of different types are copied.
#pragma once

#include "max_host.h"

struct Jit_Cell_Type {
    enum Kind { CHAR, LONG, FLOAT32, FLOAT64 };
    Kind kind;
    long size;  // bytes per plane value

    // Null for a name that is not a cell type.
    static const Jit_Cell_Type* find(symbol* name);
    static symbol* name_of(Kind kind);

    double read(const unsigned char* p) const;
    // Clamps to the type's range and rounds for the integer types; NaN becomes 0.
    void write(unsigned char* p, double v) const;
    // Factor from this type's values to another's: char 0..255 stands for 0..1 in the float types.
    double scale_to(const Jit_Cell_Type& other) const;
    bool is_float() const { return kind == FLOAT32 || kind == FLOAT64; }
};
