// Writes 8-bit RGB pictures as PNG files.
#pragma once

#include <cstdint>
#include <string>

class Png_Writer {
public:
    // rgb: width x height pixels of 3 bytes, top line first. False when the
    // file could not be written; error then says why.
    static bool write_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                          std::string* error = nullptr);
};
