// Copies a rectangle of the X screen (the root window of the default screen,
// which holds what every visible window shows) into a block of blue, green,
// red, alpha pixels. Any visual is converted row by row: true-colour pixels
// through their channel masks, indexed pixels through the screen's colormap;
// alpha is always 255.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "X_Connection.h"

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
    };

    // The part of (x, y, w, h) that lies on a screen of screen_w x screen_h,
    // its width rounded down to a multiple of WIDTH_STEP. Sizes of 0 or less,
    // or a rectangle off the screen, give an empty area of size 0 x 0 or w x 0.
    static Area clip(int x, int y, int w, int h, int screen_w, int screen_h);

    explicit X_Screen_Grabber(const X_Connection& x);

    // The pixels of `area` (already clipped): a block from malloc that the
    // caller owns and frees with free(), or null.
    uint8_t* grab(const Area& area) const;

private:
    struct Channel {
        unsigned long mask;
        int shift;
        unsigned long max;
        uint8_t expand(unsigned long pixel) const;
    };

    static bool is_bgrx(const XImage* image);
    static uint8_t* take_bgrx(XImage* image);
    static Channel channel_of(unsigned long mask);
    uint8_t* convert(XImage* image) const;
    void convert_row(XImage* image, int row, uint8_t* out) const;
    void load_colormap();

    Display* dpy;
    Window root;
    bool indexed;  // the pixels are colormap entries, not channel values
    Channel red;
    Channel green;
    Channel blue;
    std::vector<uint32_t> colormap;  // entry -> 0xRRGGBB, for indexed visuals
};
