// A large block of plain bytes that starts out zero, from calloc: the system
// hands out pages that read as zero and makes each one only when it is first
// written. So a frame buffer that is never drawn into costs no memory, and
// none is spent clearing it at its start. The display instance keeps its
// frame buffers in one; the controller link its banner and send blocks.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

template <class T>
struct Free_Zeroed {
    void operator()(T* block) const { std::free(block); }
};

template <class T>
using Zeroed_Block = std::unique_ptr<T, Free_Zeroed<T>>;

template <class T>
Zeroed_Block<T> make_zeroed_block() {
    static_assert(std::is_trivially_default_constructible<T>::value && std::is_trivially_destructible<T>::value,
                  "zeroed bytes are the object");
    void* block = std::calloc(1, sizeof(T));
    if (!block) throw std::bad_alloc();
    return Zeroed_Block<T>(static_cast<T*>(block));
}
