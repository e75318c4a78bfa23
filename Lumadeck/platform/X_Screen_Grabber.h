// Copies a rectangle of the X screen (the root window of the default screen,
// which holds what every visible window shows) into a block of blue, green,
// red, alpha pixels, the caller's own where it is large enough. Kept with the
// connection (X_Connection_Kept), so that what it learns of the screen and
// its shared-memory segment serve every capture.
//
// The pixels come through shared memory where the server offers it
// (X_Shm_Image), through the socket (XGetImage) where it does not. Any
// visual is converted: the common 24-bit one by keeping its bytes and
// setting alpha, others row by row: true-colour pixels through their channel
// masks, indexed pixels through the screen's colormap, read again at every
// grab; alpha is always 255.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/X_Shm_Image.h"

class X_Connection;

class X_Screen_Grabber {
public:
    static constexpr int BYTES_PER_PIXEL = 4;
    // Widths are whole multiples of this, as on every platform's capture.
    static constexpr int WIDTH_STEP = 16;

    struct Area {
        int x;
        int y;
        int w;
        int h;
        bool is_empty() const { return w <= 0 || h <= 0; }
        // Bytes of its block.
        size_t bytes() const { return is_empty() ? 0 : size_t(w) * size_t(h) * BYTES_PER_PIXEL; }
    };

    // The part of (x, y, w, h) that lies on a screen of screen_w x screen_h,
    // its width rounded down to a multiple of WIDTH_STEP. Sizes of 0 or less,
    // or a rectangle off the screen, give an empty area of size 0 x 0 or w x 0.
    static Area clip(int x, int y, int w, int h, int screen_w, int screen_h);

    X_Screen_Grabber(Display* display, Window root);
    ~X_Screen_Grabber();
    X_Screen_Grabber(const X_Screen_Grabber&) = delete;
    X_Screen_Grabber& operator=(const X_Screen_Grabber&) = delete;

    // A block of pixels from malloc.
    struct Free_Block {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    using Block = std::unique_ptr<uint8_t, Free_Block>;

    // The pixels of `area` (already clipped) on the connection of the call
    // x, into `block` when it holds `capacity` >= area.bytes(), else into a
    // new block that replaces it; false when the server gave none (the
    // block's bytes are then undefined, or it is null).
    bool grab(const X_Connection& x, const Area& area, Block& block, size_t capacity);

    // Whether the last grab came through shared memory.
    bool used_shared_memory() const { return through_shm; }

private:
    struct Channel {
        unsigned long mask;
        int shift;
        unsigned long max;
        uint8_t expand(unsigned long pixel) const;
    };

    static X_Shm_Image::Format format_of(Display* display);
    static bool is_bgrx(const XImage* image);
    static void copy_bgrx(const XImage* image, uint8_t* block);
    static void take_bgrx(XImage* image, Block& block);
    static bool fit(Block& block, size_t capacity, const Area& area);
    static Channel channel_of(unsigned long mask);
    bool grab_through_socket(const Area& area, Block& block, size_t capacity);
    void to_block(XImage* image, uint8_t* block) const;
    void convert(XImage* image, uint8_t* block) const;
    void convert_row(XImage* image, int row, uint8_t* out) const;
    void load_colormap();

    Display* dpy;
    Window root;
    bool indexed;  // the pixels are colormap entries, not channel values
    Channel red;
    Channel green;
    Channel blue;
    std::vector<uint32_t> colormap;  // entry -> 0xRRGGBB, for indexed visuals
    std::vector<XColor> colors;      // the colormap as the server answers it
    std::unique_ptr<X_Shm_Image> shm;
    bool through_shm = false;
};
