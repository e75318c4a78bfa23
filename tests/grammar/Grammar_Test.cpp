/*
 * Gives each grammar test an instance whose main-matrix cells have all been drawn once, with the
 * captured output emptied, and reads or paints whole frames of the instance's own mode through
 * Push2_Frame offsets.
 */
#include "Grammar_Test.h"

#include <algorithm>

#include "Push2_Frame.h"

void Grammar_Test::SetUp() {
    Prop_Test::SetUp();
    draw_all();
    // Emptied after drawing, so errors() and the trace counts hold only what the test's own
    // messages produce.
    out.clear();
}

Grammar_Test::Texts Grammar_Test::texts(Text_Matrix& m) {
    Texts t;
    for (int r = 0; r < m.cells_y; ++r)
        for (int c = 0; c < m.cells_x; ++c)
            if (!m.get_cell(c, r)->text.empty()) t[{c, r}] = m.get_cell(c, r)->text;
    return t;
}

uint16_t Grammar_Test::pixel(int x, int y) {
    return value_at(frame(Lumadeck_Instance::OWN_MODE), x, y);
}

void Grammar_Test::paint(uint16_t value) {
    uint8_t* buf = frame(Lumadeck_Instance::OWN_MODE);
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x) {
            uint8_t* p = buf + Push2_Frame::offset(x, y);
            p[0] = uint8_t(value >> 8), p[1] = uint8_t(value & 0xFF);
        }
}
