// One axis of a cell address: the columns or rows a message names, as an
// inclusive range of indexes. A long names one index, -1 names every one;
// a symbol "a", "a-b" or "a-" names a alone, a to b, or a to the last.
// The range is not clipped: callers skip what lies outside their grid.
#pragma once

#include <cstdint>

#include "max_host.h"

class Cell_Address {
public:
    // Reads one address against an axis of `count` cells.
    static Cell_Address read(const atom* a, int32_t count);
    // A number alone: -1 is every index, any other number that index.
    static Cell_Address of_number(int64_t n, int32_t count);

    bool empty() const { return last < first; }
    // One past the last index, for the exclusive ends of a cell-range update.
    int64_t end() const { return last + 1; }

    // Kept inside the 32-bit range, so end() never overflows.
    int64_t first = 0, last = -1;

private:
    static constexpr int64_t ALL = -1;

    static int64_t leading_integer(const char* text);
};
