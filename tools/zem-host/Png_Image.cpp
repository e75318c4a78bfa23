/*
 * Reads a PNG file through libpng's simplified API into an RGBA buffer. Png_Read owns the libpng
 * state and frees it on every return, and the fields of Png_Image change only after a full read
 * succeeds.
 */
#include "Png_Image.h"

#include <png.h>

#include <cstring>
#include <string>

namespace {

// Frees libpng's reading state on every way out.
class Png_Read {
public:
    Png_Read() {
        // The simplified API needs a zeroed png_image with its version set before any begin_read
        // call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~Png_Read() { png_image_free(&image); }
    Png_Read(const Png_Read&) = delete;
    Png_Read& operator=(const Png_Read&) = delete;

    png_image image;
};

}  // namespace

bool Png_Image::read(const std::string& path, std::string* error) {
    Png_Read png;
    if (!png_image_begin_read_from_file(&png.image, path.c_str())) {
        if (error) *error = png.image.message;
        return false;
    }
    // The product is taken in 64 bits so that large dimensions cannot overflow before the limit
    // test.
    if (uint64_t(png.image.width) * png.image.height > MAX_PIXELS) {
        if (error) *error = "picture of " + std::to_string(png.image.width) + " x " + std::to_string(png.image.height) + " pixels is too large";
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
    png.image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> data(PNG_IMAGE_SIZE(png.image));
    // A row stride of 0 means tightly packed rows. A null background is allowed because RGBA keeps
    // its alpha.
    if (!png_image_finish_read(&png.image, nullptr, data.data(), 0, nullptr)) {
        if (error) *error = png.image.message;
        return false;
    }
    w = static_cast<int>(png.image.width);
    h = static_cast<int>(png.image.height);
    pixels = std::move(data);
    return true;
}
