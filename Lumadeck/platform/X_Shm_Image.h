// Screen pixels through the X server's shared-memory extension (MIT-SHM):
// the server writes the pixels of a rectangle of the root window straight
// into a segment that both sides have attached, so no image travels over
// the socket. The segment is kept between grabs and made anew only when a
// larger rectangle is asked for; it is marked for removal as soon as both
// sides have attached it, so that it goes when the process goes.
//
// Where the server does not offer the extension, or will not attach the
// segment (a server on another machine, another account's server), the image
// is unusable for the rest of the connection and the caller copies through
// the socket instead. Errors are seen through the call's X_Connection.
//
// The get itself goes through the connection's xcb side (xcb-shm), one
// round trip with one reply: Xlib's own request keeps a record of its own
// for every reply it waits for, one more allocation on every grab.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

class X_Connection;

class X_Shm_Image {
public:
    // The image format of the screen: its depth, and the bits per pixel and
    // row padding of that depth's pixmap format.
    struct Format {
        int depth;
        int bits_per_pixel;
        int scanline_pad;
    };

    X_Shm_Image(Display* display, const Format& format);
    ~X_Shm_Image();
    X_Shm_Image(const X_Shm_Image&) = delete;
    X_Shm_Image& operator=(const X_Shm_Image&) = delete;

    // The pixels of (x, y, w, h) of the root window as an image whose data
    // lie in the segment, valid until the next get; null when the server
    // gave none.
    XImage* get(const X_Connection& x, int left, int top, int w, int h);

private:
    bool describe(int w, int h);
    bool fetch(const X_Connection& x, int left, int top, int w, int h);
    bool reserve(const X_Connection& x, size_t bytes);
    void release();

    Display* dpy;
    Format format;
    bool usable;
    XShmSegmentInfo segment{};
    size_t capacity = 0;  // bytes of the attached segment, 0 for none
    XImage image{};
};
