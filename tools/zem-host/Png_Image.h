// A PNG picture read into memory as 8-bit RGBA, whatever its colour type
// and bit depth (libpng converts: grey and palette pictures become RGB,
// pictures without alpha get 255).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Png_Image {
public:
    // Larger pictures are refused before any pixel memory is taken (256 MiB).
    static constexpr uint64_t MAX_PIXELS = uint64_t(1) << 26;

    // False when the file cannot be read as PNG; error then says why. The
    // picture is left as it was.
    bool read(const std::string& path, std::string* error);

    int width() const { return w; }
    int height() const { return h; }
    // width x height pixels of R, G, B, A bytes, top line first.
    const std::vector<uint8_t>& rgba() const { return pixels; }

private:
    int w = 0;
    int h = 0;
    std::vector<uint8_t> pixels;
};
