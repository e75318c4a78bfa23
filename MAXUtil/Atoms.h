// Reading one host atom: whether it is a number, and its text for a line
// that names it (an error naming a bad argument, a version given as a
// creation argument).
#pragma once

#include <string>

#include "max_host.h"

// A long or a float: what the host's atom-to-long conversion reads as a value.
bool is_number(const atom& a);

// The atom as it was typed: a long in decimal, a float with at most six
// significant digits that keeps its decimal point ("1.0", not "1", so that a
// version number reads as given), a symbol's text ("" for none), and "?"
// for an atom of no printable kind, so that a line naming it never ends blank.
std::string atom_text(const atom& a);
