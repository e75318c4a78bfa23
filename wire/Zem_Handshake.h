// The handshake between the plug-in and the display-sharing library: the
// plug-in hands CODE to libusb_zem_get_version, which lets that process
// switch sharing later, and the library answers its VERSION. The plug-in
// takes a library of this version or later: an older one takes a viewport
// without app index and show flag.
#pragma once

struct Zem_Handshake {
    static constexpr int CODE = 614207;
    static constexpr int VERSION = 130;
};
