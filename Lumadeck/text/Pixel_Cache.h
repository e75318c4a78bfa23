// The picture of one text cell as it was last rasterised: width x height
// pixels, row-major, two bytes each in the display's byte order. A cache
// keeps the size it was made with, so every reader checks its bounds
// against the cache, not against the cell that now holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Pixel_Cache {
public:
    static constexpr int BYTES_PER_PIXEL = 2;

    // Zeroed, and not yet filled.
    Pixel_Cache(int width, int height);

    int width() const { return w; }
    int height() const { return h; }
    bool has_size(int width, int height) const { return width == w && height == h; }
    bool contains(int col, int row) const { return col >= 0 && col < w && row >= 0 && row < h; }

    // The two bytes of pixel (col, row); the caller checks contains().
    uint8_t* pixel(int col, int row) { return bytes.data() + (size_t(row) * w + col) * BYTES_PER_PIXEL; }
    const uint8_t* pixel(int col, int row) const { return bytes.data() + (size_t(row) * w + col) * BYTES_PER_PIXEL; }

    // A cache holds a picture only once a drawing has run through it.
    bool is_filled() const { return filled; }
    void mark_filled() { filled = true; }

private:
    int w;
    int h;
    bool filled = false;
    std::vector<uint8_t> bytes;
};
