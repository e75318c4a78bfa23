#include "platform/X_Screen_Grabber.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "platform/X_Connection.h"

namespace {

constexpr uint8_t OPAQUE = 255;
constexpr unsigned long BGRX_RED = 0xFF0000;
constexpr unsigned long BGRX_GREEN = 0x00FF00;
constexpr unsigned long BGRX_BLUE = 0x0000FF;
// Alpha, the fourth byte of a pixel, as it lies in a 32-bit word of this machine.
constexpr uint32_t OPAQUE_WORD = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0xFF000000u : 0x000000FFu;

// [start, start + length) cut to [0, limit), as (offset, length); 64-bit so
// that no sum of two ints overflows.
void clip_span(int start, int length, int limit, int* out_start, int* out_length) {
    int64_t from = std::max<int64_t>(start, 0);
    int64_t to = std::min<int64_t>(int64_t(start) + length, limit);
    *out_start = int(std::min<int64_t>(from, limit));
    *out_length = length > 0 && to > from ? int(to - from) : 0;
}

}  // namespace

X_Screen_Grabber::Area X_Screen_Grabber::clip(int x, int y, int w, int h, int screen_w, int screen_h) {
    Area a{};
    clip_span(x, w, screen_w, &a.x, &a.w);
    clip_span(y, h, screen_h, &a.y, &a.h);
    a.w -= a.w % WIDTH_STEP;
    return a;
}

X_Screen_Grabber::X_Screen_Grabber(Display* display, Window root_window)
    : dpy(display), root(root_window), shm(std::make_unique<X_Shm_Image>(display, format_of(display))) {
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    indexed = visual->c_class != TrueColor && visual->c_class != DirectColor;
    red = channel_of(visual->red_mask);
    green = channel_of(visual->green_mask);
    blue = channel_of(visual->blue_mask);
}

X_Screen_Grabber::~X_Screen_Grabber() = default;

bool X_Screen_Grabber::grab(const X_Connection& x, const Area& area, Block& block, size_t capacity) {
    through_shm = false;
    if (area.is_empty()) return false;
    if (indexed) load_colormap();
    if (XImage* image = shm->get(x, area.x, area.y, area.w, area.h)) {
        through_shm = true;
        if (!fit(block, capacity, area)) return false;
        to_block(image, block.get());
        return true;
    }
    if (x.is_lost()) return false;
    return grab_through_socket(area, block, capacity);
}

// A block too small for the area gives way to a new one, freed first.
bool X_Screen_Grabber::fit(Block& block, size_t capacity, const Area& area) {
    if (block && capacity >= area.bytes()) return true;
    block.reset();
    block.reset(static_cast<uint8_t*>(std::malloc(area.bytes())));
    return block != nullptr;
}

X_Shm_Image::Format X_Screen_Grabber::format_of(Display* display) {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    X_Shm_Image::Format format{depth, 0, 0};
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth != depth) continue;
        format.bits_per_pixel = formats[i].bits_per_pixel;
        format.scanline_pad = formats[i].scanline_pad;
    }
    if (formats) XFree(formats);
    return format;
}

// Xlib makes a block of its own for the pixels in any case: in the common
// format that one is kept, rather than copied.
bool X_Screen_Grabber::grab_through_socket(const Area& area, Block& block, size_t capacity) {
    XImage* image = XGetImage(dpy, root, area.x, area.y, unsigned(area.w), unsigned(area.h), AllPlanes, ZPixmap);
    if (!image) return false;
    if (is_bgrx(image)) {
        take_bgrx(image, block);
        return true;
    }
    const bool fits = fit(block, capacity, area);
    if (fits) convert(image, block.get());
    XDestroyImage(image);
    return fits;
}

void X_Screen_Grabber::to_block(XImage* image, uint8_t* block) const {
    if (is_bgrx(image)) copy_bgrx(image, block);
    else convert(image, block);
}

// The common 24-bit visual in an unpadded 32-bit little-endian image already
// has the block's byte order; only alpha differs.
bool X_Screen_Grabber::is_bgrx(const XImage* image) {
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == BGRX_RED &&
           image->green_mask == BGRX_GREEN && image->blue_mask == BGRX_BLUE &&
           image->bytes_per_line == image->width * BYTES_PER_PIXEL;
}

// The image's bytes into the block in one pass, alpha set on the way.
void X_Screen_Grabber::copy_bgrx(const XImage* image, uint8_t* block) {
    const size_t pixels = size_t(image->width) * size_t(image->height);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(image->data);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t word;
        std::memcpy(&word, in + i * BYTES_PER_PIXEL, sizeof word);
        word |= OPAQUE_WORD;
        std::memcpy(block + i * BYTES_PER_PIXEL, &word, sizeof word);
    }
}

// The image's own buffer becomes the block: Xlib allocates it with malloc
// and frees it with free, so ownership passes by taking the pointer out of
// the image before the image is destroyed.
void X_Screen_Grabber::take_bgrx(XImage* image, Block& block) {
    const size_t total = size_t(image->width) * BYTES_PER_PIXEL * size_t(image->height);
    block.reset(reinterpret_cast<uint8_t*>(image->data));
    image->data = nullptr;
    XDestroyImage(image);
    uint8_t* pixels = block.get();
    for (size_t i = 3; i < total; i += BYTES_PER_PIXEL) pixels[i] = OPAQUE;
}

void X_Screen_Grabber::convert(XImage* image, uint8_t* block) const {
    const size_t row_bytes = size_t(image->width) * BYTES_PER_PIXEL;
    for (int row = 0; row < image->height; ++row) convert_row(image, row, block + size_t(row) * row_bytes);
}

void X_Screen_Grabber::convert_row(XImage* image, int row, uint8_t* out) const {
    for (int col = 0; col < image->width; ++col, out += BYTES_PER_PIXEL) {
        unsigned long pixel = XGetPixel(image, col, row);
        if (indexed) {
            uint32_t rgb = pixel < colormap.size() ? colormap[pixel] : 0;
            out[0] = uint8_t(rgb);
            out[1] = uint8_t(rgb >> 8);
            out[2] = uint8_t(rgb >> 16);
        } else {
            out[0] = blue.expand(pixel);
            out[1] = green.expand(pixel);
            out[2] = red.expand(pixel);
        }
        out[3] = OPAQUE;
    }
}

X_Screen_Grabber::Channel X_Screen_Grabber::channel_of(unsigned long mask) {
    Channel c{mask, 0, 0};
    if (!mask) return c;
    while (!((mask >> c.shift) & 1)) ++c.shift;
    c.max = mask >> c.shift;
    return c;
}

// A channel of any width scaled to 0..255, rounding to the nearest value.
uint8_t X_Screen_Grabber::Channel::expand(unsigned long pixel) const {
    if (!max) return 0;
    unsigned long value = (pixel & mask) >> shift;
    return uint8_t((value * 255 + max / 2) / max);
}

// Other clients change the colormap's entries at any time: it is read at
// every grab, into storage kept from the first.
void X_Screen_Grabber::load_colormap() {
    const int screen = DefaultScreen(dpy);
    const int entries = DefaultVisual(dpy, screen)->map_entries;
    if (entries <= 0) return;
    colors.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) colors[size_t(i)].pixel = static_cast<unsigned long>(i);
    XQueryColors(dpy, DefaultColormap(dpy, screen), colors.data(), entries);
    colormap.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const XColor& c = colors[size_t(i)];
        colormap[size_t(i)] = uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
    }
}
