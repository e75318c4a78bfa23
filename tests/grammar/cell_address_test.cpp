// Column and row addresses: longs, floats and the symbol forms a, a-b, a-.
#include <gtest/gtest.h>

#include <climits>

#include "Test_Atoms.h"
#include "text/Cell_Address.h"
#include "max_host.h"

namespace {

}  // namespace

// Each atom is read against an axis of eight cells, so -1 and an open range such as "3-" end at
// index 7.
TEST(Cell_Address, ReadsEveryFormAgainstAnAxisOfEightCells) {
    struct Case {
        const char* what;
        atom a;
        int64_t first, last;
    } cases[] = {
        {"a long names one index", long_atom(4), 4, 4},
        {"-1 names every index", long_atom(-1), 0, 7},
        {"other negatives name themselves, outside every grid", long_atom(-2), -2, -2},
        {"a float truncates", float_atom(2.9), 2, 2},
        {"a range", sym_atom("2-5"), 2, 5},
        {"an open range runs to the last index", sym_atom("3-"), 3, 7},
        {"a symbol number", sym_atom("4"), 4, 4},
        {"a reversed range is empty", sym_atom("5-3"), 5, 3},
        {"a range may reach past the grid", sym_atom("6-100"), 6, 100},
        {"blanks and a sign before the number", sym_atom(" +2-3"), 2, 3},
        {"text that is no number reads as 0", sym_atom("abc"), 0, 0},
        {"what follows the dash, read by its leading digits", sym_atom("1-2x"), 1, 2},
        {"the symbol -1 is read as an atom: a symbol reads as 0", sym_atom("-1"), 0, 0},
        {"the first dash may be the sign", sym_atom("-3"), -3, 3},
        {"huge numbers stay within 32 bits", long_atom(LONG_MAX), INT32_MAX, INT32_MAX},
        {"huge symbol numbers too", sym_atom("99999999999999999999-"), INT32_MAX, 7},
    };
    for (const Case& k : cases) {
        const Cell_Address a = Cell_Address::read(&k.a, 8);
        EXPECT_EQ(a.first, k.first) << k.what;
        EXPECT_EQ(a.last, k.last) << k.what;
        // An address is empty exactly when last is below first, as in "5-3", whose two ends are
        // kept as read rather than swapped.
        EXPECT_EQ(a.empty(), k.last < k.first) << k.what;
    }
}

TEST(Cell_Address, TheEndOfTheLargestRangeDoesNotOverflow) {
    const atom a = long_atom(LONG_MAX);
    // end() is one past last; with last clamped to INT32_MAX the expected value is built in int64,
    // so a 32-bit wrap to INT32_MIN would fail.
    EXPECT_EQ(Cell_Address::read(&a, 8).end(), int64_t(INT32_MAX) + 1);
}
