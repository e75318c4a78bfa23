#include "capture/Pixel_Block.h"

#include <cstdlib>
#include <mutex>

#include "platform/Util.h"

namespace {

// The block waiting for the next grab. Captures run on more than one thread
// (the host's main thread and its scheduler), hence the lock.
struct Spare {
    std::mutex lock;
    uint8_t* block = nullptr;
    size_t capacity = 0;
    ~Spare() { std::free(block); }
};

Spare& spare() {
    static Spare kept;
    return kept;
}

}  // namespace

Pixel_Block Pixel_Block::grab(int x, int y, int w, int h) {
    uint8_t* block;
    size_t capacity;
    {
        Spare& s = spare();
        std::lock_guard<std::mutex> guard(s.lock);
        block = s.block;
        capacity = s.capacity;
        s.block = nullptr;
        s.capacity = 0;
    }
    uint8_t* pixels = Util::capture_screen(x, y, &w, &h, block, capacity);
    // A block with no pixels in it is no picture (and nothing to read).
    if (pixels && (w <= 0 || h <= 0)) {
        std::free(pixels);
        pixels = nullptr;
    }
    if (pixels != block) capacity = pixels ? size_t(w) * size_t(h) * BYTES_PER_PIXEL : 0;
    return Pixel_Block(pixels, w, h, capacity);
}

void Pixel_Block::Give_Back::operator()(uint8_t* block) const {
    uint8_t* smaller = block;
    {
        Spare& s = spare();
        std::lock_guard<std::mutex> guard(s.lock);
        if (capacity > s.capacity) {
            smaller = s.block;
            s.block = block;
            s.capacity = capacity;
        }
    }
    std::free(smaller);
}
