#include "platform/X_Shm_Image.h"

#include <X11/Xlib-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstdint>
#include <cstdlib>

#include "platform/X_Connection.h"

namespace {

// Only this process's account (and the server, when it runs under the same
// account or as root) may attach the segment.
constexpr int SEGMENT_MODE = 0600;
constexpr uint32_t ALL_PLANES = ~uint32_t(0);

}  // namespace

X_Shm_Image::X_Shm_Image(Display* display, const Format& format)
    : dpy(display), format(format), usable(XShmQueryExtension(display) == True) {
    segment.shmid = -1;
}

X_Shm_Image::~X_Shm_Image() { release(); }

XImage* X_Shm_Image::get(const X_Connection& x, int left, int top, int w, int h) {
    if (!usable || !describe(w, h)) return nullptr;
    if (!reserve(x, size_t(image.bytes_per_line) * size_t(h))) return nullptr;
    image.data = segment.shmaddr;
    if (!fetch(x, left, top, w, h)) return nullptr;
    return &image;
}

// The server writes the pixels into the segment before it answers. A request
// it refuses, or a connection gone, gives no reply; the error then waits in
// the connection's queue, and Xlib's look at the queue hands it (or the
// loss) to the call's handlers, as for Xlib's own requests. Only a look: a
// connection lost while xcb held it takes no request of Xlib's any more.
bool X_Shm_Image::fetch(const X_Connection& x, int left, int top, int w, int h) {
    xcb_connection_t* connection = XGetXCBConnection(dpy);
    const xcb_shm_get_image_cookie_t cookie =
        xcb_shm_get_image_unchecked(connection, xcb_drawable_t(x.root()), int16_t(left), int16_t(top),
                                    uint16_t(w), uint16_t(h), ALL_PLANES, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                    xcb_shm_seg_t(segment.shmseg), 0);
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(connection, cookie, nullptr);
    if (!reply) {
        XPending(dpy);
        return false;
    }
    std::free(reply);
    return true;
}

// The image record of a w x h rectangle in the screen's format, its rows
// padded as the server pads them; no memory of its own. The channel masks
// are those of the root window's visual, the screen's default one.
bool X_Shm_Image::describe(int w, int h) {
    const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    image = XImage{};
    image.width = w;
    image.height = h;
    image.format = ZPixmap;
    image.byte_order = ImageByteOrder(dpy);
    image.bitmap_unit = BitmapUnit(dpy);
    image.bitmap_bit_order = BitmapBitOrder(dpy);
    image.bitmap_pad = format.scanline_pad;
    image.depth = format.depth;
    image.bits_per_pixel = format.bits_per_pixel;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    image.obdata = reinterpret_cast<char*>(&segment);
    return XInitImage(&image) != 0;
}

// A segment of at least `bytes`, attached on both sides. A segment the
// server refuses makes the extension unusable for this connection.
bool X_Shm_Image::reserve(const X_Connection& x, size_t bytes) {
    if (bytes <= capacity) return true;
    release();
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | SEGMENT_MODE);
    if (segment.shmid < 0) return usable = false;
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        segment.shmid = -1;
        return usable = false;
    }
    segment.shmaddr = static_cast<char*>(address);
    segment.readOnly = False;
    const unsigned long errors_before = x.error_count();
    const bool attached = XShmAttach(dpy, &segment) && XSync(dpy, False) && x.error_count() == errors_before &&
                          !x.is_lost();
    // Both sides hold it now (or never will): it goes once both let go.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(segment.shmaddr);
        segment = XShmSegmentInfo{};
        segment.shmid = -1;
        return usable = false;
    }
    capacity = bytes;
    return true;
}

void X_Shm_Image::release() {
    if (!capacity) return;
    // The server lets go of it when it reaches the request; its pages stay
    // mapped on its side until then. A server that is gone has let go of it
    // already, and a connection lost while xcb held it takes no request of
    // Xlib's any more.
    if (!xcb_connection_has_error(XGetXCBConnection(dpy))) XShmDetach(dpy, &segment);
    shmdt(segment.shmaddr);
    segment = XShmSegmentInfo{};
    segment.shmid = -1;
    capacity = 0;
}
