// Base of every object the matrix extension hands out. Callers hold a plain
// pointer; the registry checks each pointer before it is used as one of these.
#pragma once

#include "max_host.h"

class Jit_Matrix;
class Jit_GL_Text;

class Jit_Object {
public:
    explicit Jit_Object(symbol* classname) : classname_(classname) {}
    virtual ~Jit_Object() = default;
    Jit_Object(const Jit_Object&) = delete;
    Jit_Object& operator=(const Jit_Object&) = delete;

    symbol* classname() const { return classname_; }

    // A method with pointer-sized arguments; null for a method the class does
    // not have. args always holds at least four entries, unused ones null.
    virtual void* call(symbol* method, void* const* args, int argc);
    // An attribute or a message with atom arguments.
    virtual t_max_err send(symbol* selector, long ac, const atom* av);

    virtual Jit_Matrix* as_matrix() { return nullptr; }
    virtual Jit_GL_Text* as_text() { return nullptr; }

protected:
    // Argument readers for attributes: each logs the attribute and the bad
    // value once and leaves *out unchanged on failure.
    bool read_symbol(symbol* attr, long ac, const atom* av, symbol** out) const;
    bool read_long(symbol* attr, long ac, const atom* av, long* out) const;
    // Reads 1..count numbers into out[0..]; entries not given stay as they
    // are. Non-finite values become 0.
    bool read_floats(symbol* attr, long ac, const atom* av, float* out, int count) const;
    t_max_err unknown(symbol* selector) const;

private:
    symbol* classname_;
};
