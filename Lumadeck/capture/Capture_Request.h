// The arguments of a `capture` message, read with their defaults:
//
//     capture [slot [x [y [w [h [scale [matrix [window]]]]]]]]
//
// slot: where the picture goes in the instance (-1 the whole screen, 0 to 3
// the area of that text matrix); x, y, w, h: the rectangle of the screen;
// scale: applied to a tracked window's position; matrix: a registered matrix
// to fill instead of the instance, or "device" for the instance; window: a
// text to look for in window titles, whose window x and y then count from.
// `grab` sends no atoms: the top-left 960 x 160 into slot 0's area.
#pragma once

#include <string>

#include "Push2_Frame.h"

class AtomList;

struct Capture_Request {
    static constexpr const char* DEVICE = "device";

    int slot = 0;
    int x = 0;
    int y = 0;
    int w = Push2_Frame::WIDTH;
    int h = Push2_Frame::HEIGHT;
    float scale = 1.0f;
    bool has_matrix = false;
    std::string matrix;
    std::string window;

    // Numbers beyond an int are held at the nearest int, so that no value
    // wraps round into a valid one.
    static Capture_Request read(const AtomList& list);

    bool is_device() const { return has_matrix && matrix == DEVICE; }
    // The picture goes into the instance, not into a named matrix.
    bool into_instance() const { return !has_matrix || is_device(); }
    // A window is looked for: one is named, and the target is not "device".
    bool tracks_window() const { return !window.empty() && !is_device(); }
};
