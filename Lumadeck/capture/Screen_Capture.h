// The `capture` operation of a display engine whose layout allows it: a
// rectangle of the screen, optionally anchored at a window found by its
// title (Window_Tracker), copied by the platform (Pixel_Block::grab) and
// drawn into the app's display instance, or copied into a named matrix of
// the host's matrix extension.
//
// Into the instance: a 960 x 160 block is converted as it is; any other
// size is first scaled to 960 x 160, nearest pixel (Capture_Scaler).
// Into a named matrix: the block is scaled bilinearly onto the matrix's
// 960 x 160 area, with blue, green, red, alpha becoming the matrix's
// alpha, red, green, blue.
//
// No pixels (rectangle off the screen, zero size, no display) blacken the
// instance's matrix buffer and nothing more. Negative sizes, and a scale
// that is not a finite number when a window is to be tracked, are refused
// with an error line, and nothing changes.
//
// The debug line "capture: ..." is written at every change of tracked
// window and on every 101st capture of the process.
#pragma once

#include <atomic>
#include <string>

class AtomList;
class IMAX_Lumadeck_Output;
class Lumadeck;
class Lumadeck_Instance;
class Pixel_Block;
struct Capture_Request;

class Screen_Capture {
public:
    // Captures between two debug lines that are not due to a window change.
    static constexpr int DEBUG_SPACING = 100;

    Screen_Capture(Lumadeck& engine, Lumadeck_Instance& instance);

    // The whole operation for the atoms of a `capture` message; true when
    // the engine is to refresh its display afterwards.
    bool run(const AtomList& list);

    // Its drawing steps, also measured apart. into_instance: slot -1 is the
    // whole screen, 0..3 the area of that text matrix. into_matrix: a name
    // that is not a registered matrix draws nothing.
    void into_instance(const Pixel_Block& pixels, int slot);
    void into_matrix(const Pixel_Block& pixels, const std::string& name);

private:
    IMAX_Lumadeck_Output& log() const;
    bool is_valid(const Capture_Request& request) const;
    void log_capture(const Capture_Request& request, int x, int y, const Pixel_Block& pixels, bool changed) const;

    Lumadeck& engine;
    Lumadeck_Instance& instance;

    // Captures since the last debug line, shared by every engine.
    static std::atomic<int> count;
};
