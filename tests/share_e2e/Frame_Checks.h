// What a frame that reached the simulated controller shows, in terms of the
// two pictures that meet on the shared display: the display process's
// (Test_Picture: a gradient with a white bar that moves every frame) and the
// plug-in's, painted into a viewport as is or faded into the display
// process's picture.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Push2_Frame.h"
#include "Sim_Frame.h"

namespace frame_checks {

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr Area NOWHERE{};
constexpr Area WHOLE_DISPLAY{0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT};

// The picture a test's own link sends: a pattern in which neighbouring
// pixels differ, as an unmasked pixel block, and its pixel at (x, y).
uint16_t link_pixel(int x, int y);
std::vector<uint8_t> link_picture();

// The plug-in's pixel that should show at display pixel (x, y).
using Picture = std::function<uint16_t(int x, int y)>;

// The display process's pixel at x: its gradient, or white under the bar.
// A frame's bar is found on a line the plug-in does not paint; without
// such a line (NO_LINE) the gradient is taken everywhere.
class Daw_Line {
public:
    static constexpr int NO_LINE = -1;
    Daw_Line(const Sim_Frame& frame, int clean_line);
    uint16_t at(int x) const;

private:
    const Sim_Frame& frame;
    int line;
};

// Every pixel outside `except` shows the display process's picture (its
// gradient or white).
bool shows_daw(const Sim_Frame& frame, const Area& except = NOWHERE);
// Every pixel inside `area` shows `picture`.
bool shows(const Sim_Frame& frame, const Area& area, const Picture& picture);
// Fraction of the pixels inside `area` that show `picture` faded into the
// display process's picture at `fade` (0 to 63), the bar taken from `daw`;
// every `step`th pixel of every `step`th line is looked at.
double fade_share(const Sim_Frame& frame, const Area& area, const Picture& picture, int fade, const Daw_Line& daw,
                  int step = 1);
// The fade (0 to 63) that explains at least `share` of the pixels inside
// `area` best, or -1 when none does; judged on a sample of every `step`th
// pixel and line.
int fade_of(const Sim_Frame& frame, const Area& area, const Picture& picture, const Daw_Line& daw, double share,
            int step = 4);

}  // namespace frame_checks
