/*
 * Counts heap allocations across the process in one relaxed atomic counter. Every operator new
 * form adds to it and then takes memory from std::malloc. When no AddressSanitizer is detected,
 * malloc, calloc and realloc are replaced as well; each counts and then forwards to the C
 * library's own entry points. Every delete form hands memory back with std::free.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer is detected through the GCC macro or Clang's __has_feature; either one turns
// the C-level counting off.
#define ZEM_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEM_COUNT_MALLOC 0
#endif
#endif
#ifndef ZEM_COUNT_MALLOC
// Reached only when no sanitizer was detected, so malloc, calloc and realloc are counted.
#define ZEM_COUNT_MALLOC 1
#endif

namespace {
// Relaxed ordering is enough because only the running total is read, never used to order other
// memory.
std::atomic<uint64_t> g_allocs{0};
}

uint64_t alloc_count() { return g_allocs.load(std::memory_order_relaxed); }
bool alloc_counter_sees_malloc() { return ZEM_COUNT_MALLOC != 0; }

#if ZEM_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

// These replace the C library's for the whole process (FreeType and
// fontconfig included) and hand the work back to it; free stays the library's.
void* malloc(size_t size) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // Forwarding to __libc_malloc rather than malloc keeps this replacement from calling itself.
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
#endif

void* operator new(size_t size) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // A size of 0 asks for 1 byte, so a null result from malloc(0) is not mistaken for failure and
    // thrown as bad_alloc.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The array form goes through the scalar one and is counted there.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
