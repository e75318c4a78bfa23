#include "platform/X_Shm_Image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/X_Connection.h"

namespace {

// Only this process's account (and the server, when it runs under the same
// account or as root) may attach the segment.
constexpr int SEGMENT_MODE = 0600;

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
    if (!XShmGetImage(dpy, x.root(), &image, left, top, AllPlanes)) return nullptr;
    return &image;
}

// The image record of a w x h rectangle in the screen's format, its rows
// padded as the server pads them; no memory of its own.
bool X_Shm_Image::describe(int w, int h) {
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
    // mapped on its side until then.
    XShmDetach(dpy, &segment);
    shmdt(segment.shmaddr);
    segment = XShmSegmentInfo{};
    segment.shmid = -1;
    capacity = 0;
}
