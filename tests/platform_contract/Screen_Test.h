// Fixture of the screen-capture contract that the Linux and the Windows
// platform functions keep alike. The contract's tests (capture_contract_test.cpp)
// are written once and compiled into the platform test program of each build;
// each build gives the fixture its own screen: an Xvfb server and an X client
// on Linux (tests/platform/Screen_Test_x11.cpp), the wine desktop and GDI
// windows on Windows (tests/win/Screen_Test_win.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

// A captured block: w x h pixels of blue, green, red and a fourth byte, freed
// as the platform function's caller frees it.
struct Captured {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> pixels;
    int w;
    int h;

    // 0xRRGGBB of pixel (col, row), here or in any block of such pixels w wide.
    uint32_t rgb_at(int col, int row) const { return rgb_of(pixels.get(), w, col, row); }
    static uint32_t rgb_of(const uint8_t* block, int w, int col, int row);
    bool all(uint32_t rgb) const;
};

// Util::capture_screen of the rectangle.
Captured capture(int x, int y, int w, int h);

class Screen_Test : public ::testing::Test {
public:
    // Windows reach the screen asynchronously under some systems: a capture
    // is repeated until it shows them, at most this often.
    static constexpr int ATTEMPTS = 50;

    Screen_Test();
    ~Screen_Test() override;

protected:
    void SetUp() override;

    // Puts up a window of the colour 0xRRGGBB over the rectangle; it stays
    // until the test ends, above the ones put up before.
    void paint(int x, int y, int w, int h, uint32_t rgb);
    // Gives what was painted time to reach the screen, where the system
    // draws asynchronously.
    static void settle();
    // The size a capture reports for a w x h rectangle that lies on the
    // screen: the rectangle's own on Linux (the width a multiple of 16), a
    // fixed 1920 x 320 on Windows.
    static void block_size(int w, int h, int* block_w, int* block_h);

    // Captures until the block's centre shows the colour, a bounded number
    // of times.
    static Captured capture_showing(int x, int y, int w, int h, uint32_t rgb);

private:
    struct Windows;
    std::unique_ptr<Windows> windows;
};
