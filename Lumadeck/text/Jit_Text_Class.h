// Which text object the host's matrix extension offers, by host version
// (`maxversion`, a signed 16-bit value): versions 0x0700 up to 0x3FFF have
// the text object that takes its size in pixels ("jit.gl.text"); any other
// has only the 3-D text object, which is scaled ("jit.gl.text3d").
#pragma once

class Jit_Text_Class {
public:
    static constexpr int SIZE_VERSION_MIN = 0x0700;
    static constexpr int SIZE_VERSION_MAX = 0x3FFF;

    static bool takes_size(short version) { return version >= SIZE_VERSION_MIN && version <= SIZE_VERSION_MAX; }
    // The class name as a patch names it (and as file usage lists it).
    static const char* box_name(short version) { return takes_size(version) ? "jit.gl.text" : "jit.gl.text3d"; }
};
