// Counts heap allocations of the whole process: every operator new, and in
// builds without AddressSanitizer every malloc, calloc and realloc too (the
// sanitizer owns those functions, so there only C++ allocations are seen).
#pragma once

#include <cstdint>

uint64_t alloc_count();
bool alloc_counter_sees_malloc();
