// Paints a run of the plug-in's pixels over the display process's pixels,
// both in their masked wire form. Both runs start at an even pixel, so pixel
// p of either run carries the mask bytes of parity p: copy and key compare
// work on masked values directly, and the fade unmasks pixels in registers,
// never the shared source line itself.
#pragma once

#include <cstddef>
#include <cstdint>

class Fade_Table;

class Line_Painter {
public:
    static void copy(uint8_t* live, const uint8_t* system, int px);
    // System pixels equal to the key let the live pixel through.
    static void chroma_key(uint8_t* live, const uint8_t* system, int px, uint16_t key);
    static void fade(uint8_t* live, const uint8_t* system, int px, const Fade_Table& table);

    // The mask of pixel p of a run that starts at an even pixel.
    static uint16_t mask(int p);

};
