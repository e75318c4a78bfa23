#include "Text_Test_Fixture.h"

#include <cmath>

#include "Push2_Frame.h"
#include "host_driver.h"

namespace {

uint8_t to_byte(float v) {
    return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
}

void stand_in_rasterise(void* ctx, unsigned char* argb, long width, long height, long rowbytes, const char* text,
                        const float color[4], long align, double size_px, const float* /*position*/) {
    Stand_In& s = *static_cast<Stand_In*>(ctx);
    ++s.calls;
    s.text = text ? text : "";
    for (int i = 0; i < 4; ++i) s.color[i] = color[i];
    s.align = align;
    s.size_px = size_px;
    const uint8_t ink[4] = {255, to_byte(color[0]), to_byte(color[1]), to_byte(color[2])};
    for (long i = 0; text && text[i]; ++i) {
        if (text[i] == ' ') continue;
        for (long c = 2 + 4 * i; c < 4 + 4 * i && c < width; ++c)
            for (long r = 1; r < height - 1; ++r)
                for (int p = 0; p < 4; ++p) argb[r * rowbytes + c * 4 + p] = ink[p];
    }
    if (s.row_marker) {
        for (long r = 0; r < height; ++r) {
            unsigned char* px = argb + r * rowbytes;
            px[0] = 255, px[1] = uint8_t((r % 32) * 8), px[2] = 0, px[3] = uint8_t((r / 32) * 8);
        }
    }
}

}  // namespace

void Text_Test::SetUp() {
    host_set_text_rasteriser(use_stand_in ? stand_in_rasterise : nullptr, &raster);
    engine = std::make_unique<Lumadeck>(&master, &out, "Test", "1.0", 0);
    instance().mode(Lumadeck::Mode::Text, false);
}

void Text_Test::TearDown() {
    engine.reset();
    host_set_text_rasteriser(nullptr, nullptr);
}

std::unique_ptr<Text_Matrix> Text_Test::make_matrix(int cells_x, int cells_y, int cell_w, int cell_h, int id) {
    return std::make_unique<Text_Matrix>(&instance(), "M", false, cells_x, cells_y, id, cell_w, cell_h, 2, 1);
}

uint8_t* Text_Test::text_buf() {
    return instance().get_display_buf(Lumadeck::Mode::Text, Lumadeck_Instance::CURRENT_BUFFER);
}

uint16_t Text_Test::value_at(const uint8_t* buf, int x, int y) {
    const uint8_t* p = buf + Push2_Frame::offset(x, y);
    return uint16_t(p[0] << 8 | p[1]);
}

void Text_Test::set_text(Text_Matrix& m, int col, int row, const std::string& text) {
    Text_Cell* cell = m.get_cell(col, row);
    ASSERT_NE(cell, nullptr);
    cell->text = text;
    cell->dirty = true;
}

bool Text_Test::is_ink_column(int c) {
    return c >= 2 && (c - 2) % 4 < 2;
}
