/*
 * Helpers of the capture contract fixture: capture wraps Util::capture_screen, with the returned
 * block owned and freed by Captured, and capture_showing retries it after settle.
 */
#include "Screen_Test.h"

#include "platform/Util.h"

uint32_t Captured::rgb_of(const uint8_t* block, int w, int col, int row) {
    // Rows are w pixels of four bytes each: pixel (2, 1) of a 16-wide block starts at byte (16 +
    // 2) * 4 = 72.
    const uint8_t* p = block + (size_t(row) * size_t(w) + size_t(col)) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool Captured::all(uint32_t rgb) const {
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            if (rgb_at(col, row) != rgb) return false;
        }
    }
    return true;
}

Captured capture(int x, int y, int w, int h) {
    Captured c{nullptr, w, h};
    c.pixels.reset(Util::capture_screen(x, y, &c.w, &c.h));
    return c;
}

Captured Screen_Test::capture_showing(int x, int y, int w, int h, uint32_t rgb) {
    Captured c = capture(x, y, w, h);
    // At most ATTEMPTS captures in all, since the first is made before the loop, which stops once
    // the centre pixel shows rgb.
    for (int i = 1; i < ATTEMPTS && !(c.pixels && c.rgb_at(c.w / 2, c.h / 2) == rgb); ++i) {
        settle();
        c = capture(x, y, w, h);
    }
    return c;
}
