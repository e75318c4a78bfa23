// A test's callback as the host's untyped method pointer, which clocks and
// deferred calls take.
#pragma once

#include "host_driver.h"

template <typename F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}
