// A block of captured screen pixels: w x h pixels of 4 bytes (blue, green,
// red, alpha), rows from the top down without padding, allocated with malloc
// by the platform's capture. The block has exactly one owner, this object;
// it moves but never copies.
//
// A block let go of is not freed but kept for the next grab to fill again
// (one for the process, the larger when two wait), so that capture after
// capture of one size asks the heap for nothing. The kept block is as large
// as the largest capture since it was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Pixel_Block {
public:
    static constexpr int BYTES_PER_PIXEL = 4;

    Pixel_Block() = default;

    // Copies the screen rectangle through Util::capture_screen. The block's
    // size is what the platform returned: the rectangle cut to the screen,
    // or scaled on platforms that scale.
    static Pixel_Block grab(int x, int y, int w, int h);

    bool empty() const { return !bytes; }
    const uint8_t* data() const { return bytes.get(); }
    // The size reported with the block (with no block: the size the
    // platform left in its arguments).
    int w() const { return width; }
    int h() const { return height; }
    size_t size() const { return bytes ? size_t(width) * size_t(height) * BYTES_PER_PIXEL : 0; }
    bool has_size(int w, int h) const { return bytes && width == w && height == h; }

private:
    // Hands the block, of `capacity` bytes, back for the next grab.
    struct Give_Back {
        size_t capacity = 0;
        void operator()(uint8_t* block) const;
    };

    // Takes over a block from malloc (null for none) of `capacity` bytes
    // holding w x h pixels.
    Pixel_Block(uint8_t* pixels, int w, int h, size_t capacity)
        : bytes(pixels, Give_Back{capacity}), width(w), height(h) {}

    std::unique_ptr<uint8_t, Give_Back> bytes;
    int width = 0;
    int height = 0;
};
