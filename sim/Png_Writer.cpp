#include "Png_Writer.h"

#include <png.h>

bool Png_Writer::write_rgb(const std::string& path, const uint8_t* rgb, int width, int height, std::string* error) {
    // The simplified interface of libpng reports errors in the image record
    // instead of jumping out of this function.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr) != 0;
    if (!ok && error) *error = image.message;
    png_image_free(&image);
    return ok;
}
