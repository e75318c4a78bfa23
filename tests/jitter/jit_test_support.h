// Helpers shared by the matrix-extension tests: owning handles and matrix makers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jit_host.h"

struct Jit_Free {
    void operator()(void* x) const { jit_object_free(x); }
};
using Jit_Handle = std::unique_ptr<void, Jit_Free>;

t_jit_matrix_info matrix_info(const char* type, long planes, std::vector<long> dims);
Jit_Handle make_matrix(const char* type, long planes, std::vector<long> dims);
t_jit_matrix_info get_info(void* matrix);
unsigned char* data_of(void* matrix);
void* method1(void* x, const char* name, void* arg);
// A pointer-sized integer argument or result.
inline void* ptr(intptr_t v) { return reinterpret_cast<void*>(v); }
inline intptr_t val(void* p) { return reinterpret_cast<intptr_t>(p); }
