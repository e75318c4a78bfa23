// The banner: the picture shown from the first open of the display in the
// process until the banner's time is up, and the last frame sent at the
// first close. An unmasked pixel block in the display's layout, drawn by a
// program at build time (tools/banner) and compiled in as a constant.
#pragma once

#include <cstdint>

#include "Push2_Frame.h"

extern const uint8_t p_banner_buf[Push2_Frame::BLOCK_BYTES];
