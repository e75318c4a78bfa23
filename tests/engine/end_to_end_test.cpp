// One app as the host object drives it: opened through the instance
// manager, the banner, then a Jitter matrix and a text grid drawn through
// the engine, and the app menu, as the simulated controller receives them.
#include <cstdlib>

#include "AtomList.h"
#include "Engine_Test.h"
#include "text/Text_Matrix.h"

namespace {

constexpr int W = Push2_Frame::WIDTH, H = Push2_Frame::HEIGHT;

// A colour gradient: red across, green down, blue constant.
uint8_t red_at(int x) { return uint8_t(x * 255 / (W - 1)); }
uint8_t green_at(int y) { return uint8_t(y * 255 / (H - 1)); }
constexpr uint8_t BLUE = 0x90;

// The display pixel of an 8-bit colour: 5 bits red, 6 green, 5 blue, low to high.
uint16_t display_pixel(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) | ((g >> 2) << 5) | ((b >> 3) << 11));
}

// Whether any pixel of the rectangle is not black.
bool has_ink(const std::vector<uint8_t>& block, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (block[Push2_Frame::offset(x, y)] || block[Push2_Frame::offset(x, y) + 1]) return true;
    return false;
}

class End_To_End : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        // ZEM_FRAMES_DIR=dir keeps what the controller received as PNG files.
        if (const char* dir = std::getenv("ZEM_FRAMES_DIR")) sim.set_png_dir(dir);
    }
};

TEST_F(End_To_End, JitterMatrixAndTextGridReachTheController) {
    // An app without a built-in layout starts in matrix mode.
    Fake_App& app = make_app("Sketch", "2.1");
    Lumadeck& engine = *app.engine;
    EXPECT_EQ(one_frame([&] { ASSERT_TRUE(app.open()); }), banner());
    // Two ticks of the 1000 ms timer end the banner.
    engine.update_timers();
    engine.update_timers();
    ASSERT_EQ(int(engine.banner_time), 0);

    Named_Matrix picture("session_picture", "char", 4, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = picture.data() + (size_t(y) * W + x) * 4;
            p[0] = 255, p[1] = red_at(x), p[2] = green_at(y), p[3] = BLUE;
        }
    AtomList name;
    name.push("session_picture");
    const std::vector<uint8_t> converted = one_frame([&] { EXPECT_TRUE(engine.matrix(0, name)); });
    for (int y : {0, 37, 159})
        for (int x : {0, 1, 480, 959})
            EXPECT_EQ(pixel(converted, x, y), display_pixel(red_at(x), green_at(y), BLUE)) << x << "," << y;
    auto frame = sim.last_frame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->filler_clean());

    // A 4 x 2 grid of text in text mode.
    one_frame([&] { engine.mode(0, Mode::Text, false); });
    Lumadeck_Instance& inst = *engine.get_instance(0);
    Text_Matrix& grid = *inst.get_matrix(0);
    grid.set_dims(4, 2, 0, 0, 0, 0, 0, 0, 2, 1, false);
    const char* texts[] = {"Kick", "Snare", "", "Hat", "Bass", "", "Lead", "Pad"};
    for (int i = 0; i < 8; ++i) {
        Text_Cell* cell = grid.get_cell(i % 4, i / 4);
        cell->text = texts[i];
        cell->dirty = true;
    }
    const std::vector<uint8_t> text = one_frame([&] { EXPECT_TRUE(engine.refresh_display(false, true, false)); });
    EXPECT_TRUE(same_block(text, inst.get_display_buf_to_render(Lumadeck_Instance::OWN_MODE,
                                                                Lumadeck_Instance::CURRENT_BUFFER, false)));
    for (int i = 0; i < 8; ++i) {
        const Text_Cell& cell = *grid.get_cell(i % 4, i / 4);
        EXPECT_EQ(has_ink(text, cell.x, cell.y, cell.w, cell.h), *texts[i] != '\0') << texts[i];
    }

    // The menu of the master (this app) over the picture, then the picture again.
    const std::vector<uint8_t> menu = one_frame([&] { manager->show_menu(true); });
    EXPECT_TRUE(has_ink(menu, 0, 0, 100, 30));
    EXPECT_FALSE(same_block(menu, text.data()));
    EXPECT_TRUE(same_block(one_frame([&] { manager->show_menu(false); }), text.data()));
}

}  // namespace
