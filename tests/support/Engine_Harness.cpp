/*
 * Starts and rebuilds the engine under test and reads pixels out of display blocks. start() ends
 * any earlier engine before it makes the next one. The block readers find a pixel through
 * Push2_Frame::offset and differ only in which of its two bytes they take as high.
 */
#include "Engine_Harness.h"

#include "Push2_Frame.h"

void Engine_Harness::start(const std::string& app, Mode mode, Text_Ink ink, bool switch_mode) {
    // The previous engine ends first, so it is gone before the text drawing is switched and the
    // new engine is made.
    engine.reset();
    raster.use(ink);
    shown_mode = mode;
    // With switch_mode false, make_engine gets Matrix and makes no mode call. frame() still reads
    // the buffer of `mode`.
    engine = make_engine(master, app, switch_mode ? mode : Mode::Matrix);
}

std::unique_ptr<Lumadeck> Engine_Harness::make_engine(Lumadeck_Master& host_object, const std::string& app,
                                                      Mode mode) {
    auto made = std::make_unique<Lumadeck>(&host_object, &out, app, "1.0", 0);
    // Matrix needs no call, since an instance starts in it.
    if (mode != Mode::Matrix) made->get_instance(0)->mode(mode, false);
    return made;
}

uint8_t* Engine_Harness::frame(Mode mode) {
    return instance().get_display_buf(mode, Lumadeck_Instance::CURRENT_BUFFER);
}

uint16_t Engine_Harness::value_at(const uint8_t* block, int x, int y) {
    const uint8_t* p = block + Push2_Frame::offset(x, y);
    // The first byte is high. Bytes 0x00, 0xF8 give the value 0x00F8, where pixel_at gives 0xF800.
    return uint16_t(p[0] << 8 | p[1]);
}

uint16_t Engine_Harness::pixel_at(const uint8_t* block, int x, int y) {
    const uint8_t* p = block + Push2_Frame::offset(x, y);
    return uint16_t(p[0] | p[1] << 8);
}

std::vector<uint16_t> Engine_Harness::region(const uint8_t* block, int x, int y, int w, int h) {
    std::vector<uint16_t> values;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) values.push_back(value_at(block, col, row));
    return values;
}
