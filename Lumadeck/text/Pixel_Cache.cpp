/*
 * Negative sizes become zero, giving a cache that holds no bytes.
 */
#include "text/Pixel_Cache.h"

Pixel_Cache::Pixel_Cache(int width, int height)
    : w(width > 0 ? width : 0), h(height > 0 ? height : 0), bytes(size_t(w) * h * BYTES_PER_PIXEL, 0) {}
