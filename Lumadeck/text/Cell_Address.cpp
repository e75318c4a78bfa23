#include "text/Cell_Address.h"

#include <cstdlib>
#include <cstring>

namespace {

int64_t to_int32_range(long long v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return v;
}

}  // namespace

Cell_Address Cell_Address::of_number(int64_t n, int32_t count) {
    n = to_int32_range(n);
    if (n == ALL) return Cell_Address{0, int64_t(count) - 1};
    return Cell_Address{n, n};
}

// The decimal integer at the start of the text, blanks and a sign allowed;
// 0 when the text does not begin with one.
int64_t Cell_Address::leading_integer(const char* text) {
    return to_int32_range(std::strtoll(text, nullptr, 10));
}

Cell_Address Cell_Address::read(const atom* a, int32_t count) {
    if (a && a->a_type == A_SYM) {
        const char* text = atom_getsym(a)->s_name;
        const int64_t first = leading_integer(text);
        // A symbol reading as -1 is taken as an atom like any other, and a
        // symbol atom reads as 0 there.
        if (first != ALL) {
            const char* dash = std::strchr(text, '-');
            if (!dash) return Cell_Address{first, first};
            const int64_t last = dash[1] == '\0' ? int64_t(count) - 1 : leading_integer(dash + 1);
            return Cell_Address{first, last};
        }
    }
    return of_number(a ? atom_getlong(a) : 0, count);
}
