// Scales a captured block of any size to the display's 960 x 160 through two
// temporary matrices of the host's matrix extension: the block is copied
// into a source matrix of its own size, and the destination's frommatrix
// takes the nearest source cell for each of its cells (no interpolation,
// planes as they are). The scaled cells are read straight from the
// destination matrix, so no third block is made.
//
// The scaler holds the host's critical region for its whole life: every
// call of the extension runs there, and the scaled cells stay valid until
// the scaler ends.
#pragma once

#include <cstdint>
#include <memory>

#include "Critical_Region.h"

class Jit_Temp_Matrix;
class Pixel_Block;

class Capture_Scaler {
public:
    Capture_Scaler();
    ~Capture_Scaler();
    Capture_Scaler(const Capture_Scaler&) = delete;
    Capture_Scaler& operator=(const Capture_Scaler&) = delete;

    // 960 x 160 pixels of 4 bytes in the block's byte order, rows packed;
    // null when a temporary matrix could not be made or the copy failed
    // (the matrices made are freed when the scaler ends).
    const uint8_t* scale(const Pixel_Block& pixels);

private:
    Critical_Region region;
    std::unique_ptr<Jit_Temp_Matrix> source;
    std::unique_ptr<Jit_Temp_Matrix> destination;
};
