/*
 * Default behaviour and argument parsing shared by every object. Unknown methods return null and
 * unknown attributes fail. The three readers check an attribute's atoms, log the first problem
 * with the class and attribute name, and write their output only after the checks pass.
 */
#include "jit_object.h"

#include <cfloat>
#include <cmath>

#include "jit_log.h"

void* Jit_Object::call(symbol*, void* const*, int) {
    return nullptr;
}

t_max_err Jit_Object::send(symbol* selector, long, const atom*) {
    return unknown(selector);
}

t_max_err Jit_Object::unknown(symbol* selector) const {
    jit_error("%s: unknown attribute or message: %s", classname_->s_name, selector ? selector->s_name : "(null)");
    return MAX_ERR_GENERIC;
}

bool Jit_Object::read_symbol(symbol* attr, long ac, const atom* av, symbol** out) const {
    if (ac < 1 || !av || av[0].a_type != A_SYM || !av[0].a_w.w_sym) {
        jit_error("%s %s: needs a symbol, got %ld arguments", classname_->s_name, attr->s_name, ac);
        return false;
    }
    *out = av[0].a_w.w_sym;
    return true;
}

bool Jit_Object::read_long(symbol* attr, long ac, const atom* av, long* out) const {
    // A float atom is accepted for a long attribute; atom_getlong converts it.
    if (ac < 1 || !av || (av[0].a_type != A_LONG && av[0].a_type != A_FLOAT)) {
        jit_error("%s %s: needs a number, got %ld arguments", classname_->s_name, attr->s_name, ac);
        return false;
    }
    *out = atom_getlong(&av[0]);
    return true;
}

bool Jit_Object::read_floats(symbol* attr, long ac, const atom* av, float* out, int count) const {
    if (ac < 1 || !av) {
        jit_error("%s %s: needs up to %d numbers, got %ld", classname_->s_name, attr->s_name, count, ac);
        return false;
    }
    // Extra arguments are ignored: five numbers for color set four, and one number for position
    // sets only the first entry.
    long n = ac < count ? ac : count;
    // Every argument is type-checked before any is written, so one bad atom leaves the whole array
    // unchanged.
    for (long i = 0; i < n; ++i) {
        if (av[i].a_type != A_LONG && av[i].a_type != A_FLOAT) {
            jit_error("%s %s: argument %ld is not a number", classname_->s_name, attr->s_name, i + 1);
            return false;
        }
    }
    for (long i = 0; i < n; ++i) {
        double v = atom_getfloat(&av[i]);
        if (!std::isfinite(v)) v = 0.0;
        // A double beyond the float range would not convert; such values mean "very far" anyway.
        out[i] = static_cast<float>(std::fmax(-FLT_MAX, std::fmin(FLT_MAX, v)));
    }
    return true;
}
