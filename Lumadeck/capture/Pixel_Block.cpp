#include "capture/Pixel_Block.h"

#include "platform/Util.h"

Pixel_Block Pixel_Block::grab(int x, int y, int w, int h) {
    uint8_t* pixels = Util::capture_screen(x, y, &w, &h);
    // A block with no pixels in it is no picture (and nothing to read).
    if (pixels && (w <= 0 || h <= 0)) {
        std::free(pixels);
        pixels = nullptr;
    }
    return Pixel_Block(pixels, w, h);
}
