// The display frame of the controller: a 16-byte header sent as it is, then
// a pixel block of 160 lines of 2048 bytes (960 pixels of 2 bytes, then 128
// filler bytes), masked on the wire. Every part that draws, sends or
// composites frames takes its sizes from here.
//
// Pixel: 16 bits little-endian, red in bits 0-4, green in bits 5-10, blue in
// bits 11-15; 0x0000 black, 0xFFFF white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct Push2_Frame {
    static constexpr int WIDTH = 960;
    static constexpr int HEIGHT = 160;
    static constexpr int BYTES_PER_PIXEL = 2;
    static constexpr int LINE_BYTES = 2048;
    static constexpr int PIXEL_BYTES = WIDTH * BYTES_PER_PIXEL;   // 1920 bytes of pixels in a line
    static constexpr int FILLER_BYTES = LINE_BYTES - PIXEL_BYTES;  // 128
    static constexpr size_t BLOCK_BYTES = size_t(LINE_BYTES) * HEIGHT;  // 327,680
    static constexpr size_t HEADER_BYTES = 16;

    // The controller expects its pixel data XORed with this 4-byte pattern,
    // repeated from the first byte of the block. Masking twice restores the
    // block, and a run moved by a multiple of 4 bytes keeps its masking.
    static constexpr uint8_t XOR_MASK[4] = {0xE7, 0xF3, 0xE7, 0xFF};
    // The same pattern as one little-endian 64-bit word, for masking 8 bytes at a time.
    static constexpr uint64_t XOR_MASK_64 = 0xFFE7F3E7FFE7F3E7ull;

    static constexpr uint8_t HEADER[HEADER_BYTES] = {0xFF, 0xCC, 0xAA, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // Byte offset of pixel (x, y) in a pixel block.
    static constexpr size_t offset(int x, int y) { return size_t(y) * LINE_BYTES + size_t(x) * BYTES_PER_PIXEL; }
    static constexpr bool on_screen(int x, int y) { return x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT; }

    // Masks a whole pixel block from src into dst, filler included; the same
    // call unmasks. src and dst may be the same block and need no alignment
    // (the words go through memcpy). With GCC and Clang two 64-bit words are
    // masked per step in one vector register, which keeps masking close to
    // the speed of a plain copy; elsewhere one word per step.
    static void mask(const uint8_t* src, uint8_t* dst) {
#if defined(__GNUC__)
        typedef uint64_t Words __attribute__((vector_size(16)));
        const Words pattern = {XOR_MASK_64, XOR_MASK_64};
#else
        typedef uint64_t Words;
        const Words pattern = XOR_MASK_64;
#endif
        static_assert(BLOCK_BYTES % sizeof(Words) == 0, "the mask works on whole steps");
        for (size_t i = 0; i < BLOCK_BYTES; i += sizeof(Words)) {
            Words words;
            std::memcpy(&words, src + i, sizeof words);
            words ^= pattern;
            std::memcpy(dst + i, &words, sizeof words);
        }
    }
};
