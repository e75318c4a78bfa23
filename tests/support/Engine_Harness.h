// A display engine driven directly by a test, without controller or host
// object: the engine of one app, its instance 0 in a chosen mode, text drawn
// by FreeType or by a stand-in whose pixels the test knows, and the frame
// the instance shows read back pixel by pixel.
//
// Setting up
//   A fixture derives from the harness and starts the engine in SetUp:
//
//     class Push1_Test : public Engine_Harness {
//         void SetUp() override { start("Test", Lumadeck::Mode::Push1, Text_Ink::None); }
//     };
//
//   start() puts the text drawing in place (see Stand_In_Rasteriser.h),
//   makes the engine with `master` as its host object and `out` as its
//   output, and switches instance 0 to the mode (switch_mode false leaves
//   it in the mode an instance starts in, Matrix). Calling start() again
//   makes a fresh engine and forgets what the stand-in was asked. The
//   harness ends the engine, then puts FreeType back, when the test ends.
//
// Reading
//   instance()                the engine's instance 0
//   frame()                   the buffer the instance shows now in the
//                             harness's mode (frame(mode) for another mode)
//   value_at(x, y)            a pixel of frame() as a colour value, as the
//                             user writes one (0x00F8 is blue, 0x1F00 red)
//   region(x, y, w, h)        the colour values of a rectangle of frame(),
//                             row by row
//   raster.calls, .texts      what the stand-in was asked to draw
//   out.count("debug", ...)   what the engine logged
//
// A display block (960 x 160 pixels, 2 bytes each, rows of 2048 bytes: a
// frame an instance shows, a frame the controller received) holds each
// pixel low byte first; a colour value is that pixel with its bytes swapped
// (a pixel holds red in its low 5 bits, green in the next 6, blue in the
// high 5: the pixel 0xF800 is blue). The
// static readers take any block: value_at(block, x, y) reads the value and
// pixel_at(block, x, y) the display's pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Fake_App.h"
#include "Recording_Output.h"
#include "Stand_In_Rasteriser.h"

class Engine_Harness : public ::testing::Test {
public:
    using Mode = Lumadeck::Mode;

    static uint16_t value_at(const uint8_t* block, int x, int y);
    static uint16_t pixel_at(const uint8_t* block, int x, int y);
    static std::vector<uint16_t> region(const uint8_t* block, int x, int y, int w, int h);

protected:
    void start(const std::string& app, Mode mode, Text_Ink ink, bool switch_mode = true);
    // An engine of its own for another host object, on the same output;
    // its instance 0 in `mode` (Matrix: as it starts).
    std::unique_ptr<Lumadeck> make_engine(Lumadeck_Master& master, const std::string& app, Mode mode);

    Lumadeck_Instance& instance() { return *engine->get_instance(0); }
    uint8_t* frame() { return frame(shown_mode); }
    uint8_t* frame(Mode mode);
    uint16_t value_at(int x, int y) { return value_at(frame(), x, y); }
    std::vector<uint16_t> region(int x, int y, int w, int h) { return region(frame(), x, y, w, h); }

    // The engine is declared last, so it ends first, before its output and
    // host object, and before FreeType is put back.
    Recording_Output out;
    Fake_Master master;
    Stand_In_Rasteriser raster;
    std::unique_ptr<Lumadeck> engine;
    Mode shown_mode = Mode::Matrix;
};
