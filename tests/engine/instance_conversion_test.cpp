// Jitter matrix conversion: what the controller receives for 4-, 3- and
// 1-plane input in each channel order, areas of text matrices, matrices of
// other cell types and plane counts, and the `matrix` messages refused.
#include <cstring>
#include <functional>

#include "AtomList.h"
#include "Engine_Test.h"
#include "text/Text_Matrix.h"

namespace {

// Every source matrix in this file is one full screen of these sizes.
constexpr int W = Push2_Frame::WIDTH, H = Push2_Frame::HEIGHT;

// Five colours at five places, and the display pixels they must become
// (red in bits 0-4, green 5-10, blue 11-15).
struct Sample {
    int x, y;
    uint8_t r, g, b;
    uint16_t expected;
};
// Worked row five: 0x80 >> 3 = 16 red, (0x40 >> 2) << 5 = 0x200 green, (0x20 >> 3) << 11 = 0x2000
// blue, which sum to 0x2210.
const Sample SAMPLES[] = {
    {0, 0, 0xFF, 0x00, 0x00, 0x001F},     {1, 0, 0x00, 0xFF, 0x00, 0x07E0}, {959, 0, 0x00, 0x00, 0xFF, 0xF800},
    {0, 159, 0xFF, 0xFF, 0xFF, 0xFFFF},   {959, 159, 0x80, 0x40, 0x20, 0x2210},
    {480, 80, 0x07, 0x03, 0x07, 0x0000},  // bits below the pixel's precision vanish
};

// Byte layouts of one source pixel; ARGB has its extra byte first, BGR_4 has it after the colours.
enum class Order { ARGB, RGB, BGR, BGR_4 };

// Source bytes of a 960-wide matrix in the given channel order.
std::vector<uint8_t> source(Order order) {
    // Only RGB and BGR have three bytes per pixel; ARGB and BGR_4 have four.
    const int planes = order == Order::RGB || order == Order::BGR ? 3 : 4;
    // Every pixel but the samples stays 0, which is why an untouched pixel must read back black.
    std::vector<uint8_t> data(size_t(W) * H * planes, 0);
    for (const Sample& s : SAMPLES) {
        uint8_t* p = &data[(size_t(s.y) * W + s.x) * planes];
        switch (order) {
        // The extra byte is a non-zero filler; the expected pixels do not change with it, so it
        // plays no part in the colour.
        case Order::ARGB: p[0] = 0x55, p[1] = s.r, p[2] = s.g, p[3] = s.b; break;
        case Order::RGB: p[0] = s.r, p[1] = s.g, p[2] = s.b; break;
        case Order::BGR: p[0] = s.b, p[1] = s.g, p[2] = s.r; break;
        case Order::BGR_4: p[0] = s.b, p[1] = s.g, p[2] = s.r, p[3] = 0x55; break;
        }
    }
    return data;
}

// Builds an AtomList by running each push in order, so a message can mix symbols and numbers.
AtomList atoms(std::initializer_list<std::function<void(AtomList&)>> pushes) {
    AtomList list;
    for (auto& push : pushes) push(list);
    return list;
}
auto sym(const char* s) {
    return [s](AtomList& l) { l.push(s); };
}
auto num(int v) {
    return [v](AtomList& l) { l.push(v); };
}

class Conversion : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        app = &open_app("Convert");
        inst = app->engine->get_instance(0);
    }
    std::vector<uint8_t> send_matrix(const AtomList& list) {
        // The message must be taken (true) and send exactly one frame, whose bytes are returned.
        return one_frame([&] { EXPECT_TRUE(app->engine->matrix(0, list)); });
    }
    std::vector<uint8_t> refresh() {
        return one_frame([&] { app->engine->refresh_display(false, true, false); });
    }
    void expect_samples(const std::vector<uint8_t>& shown, const char* label) {
        for (const Sample& s : SAMPLES)
            EXPECT_EQ(pixel(shown, s.x, s.y), s.expected) << label << " at " << s.x << "," << s.y;
        // (2, 0) is not a sample, so it must stay black: no sample may spill into its neighbour.
        EXPECT_EQ(pixel(shown, 2, 0), 0) << label;
    }

    Fake_App* app = nullptr;
    Lumadeck_Instance* inst = nullptr;
};

// --- The conversion table ------------------------------------------------------

TEST_F(Conversion, ArgbMatrixByMessage) {
    // A named char matrix of 4 planes and 960 by 160, which a matrix message finds by its name.
    Named_Matrix m("conv_argb", "char", 4, W, H);
    const std::vector<uint8_t> data = source(Order::ARGB);
    std::memcpy(m.data(), data.data(), data.size());
    const std::vector<uint8_t> shown = send_matrix(atoms({sym("conv_argb")}));
    expect_samples(shown, "ARGB");
    // The controller decodes what it received to the colour that was sent.
    auto frame = sim.last_frame();
    ASSERT_TRUE(frame.has_value());
    // Pure red and white come back with full 255 channels.
    EXPECT_EQ(frame->colour(0, 0), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(frame->colour(0, 159), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST_F(Conversion, RgbMatrixByMessage) {
    Named_Matrix m("conv_rgb", "char", 3, W, H);
    const std::vector<uint8_t> data = source(Order::RGB);
    std::memcpy(m.data(), data.data(), data.size());
    expect_samples(send_matrix(atoms({sym("conv_rgb")})), "RGB");
}

TEST_F(Conversion, BlueGreenRedOrderForThreeAndFourPlanes) {
    for (Order order : {Order::BGR, Order::BGR_4}) {
        const std::vector<uint8_t> data = source(order);
        // With the last argument true the data are read as blue, green, red, for both three and
        // four planes, and the fourth byte is ignored.
        inst->matrix(data.data(), order == Order::BGR ? 3 : 4, Lumadeck_Instance::WHOLE_SCREEN, true);
        expect_samples(refresh(), order == Order::BGR ? "BGR" : "BGR 4 planes");
    }
    // Capture reads the same order.
    const std::vector<uint8_t> data = source(Order::BGR_4);
    // Cleared to black first, so that the capture has to draw the samples itself.
    inst->fill(0);
    // Capture also takes the source's width and height, here a full 960 by 160.
    inst->capture(data.data(), 4, W, H, Lumadeck_Instance::WHOLE_SCREEN);
    expect_samples(refresh(), "capture");
}

TEST_F(Conversion, OnePlaneDataAreFinishedPixels) {
    // One plane is PIXEL_BYTES per row with no filler: 1920 bytes times 160 rows is 307200.
    std::vector<uint8_t> data(size_t(Push2_Frame::PIXEL_BYTES) * H, 0);
    for (const Sample& s : SAMPLES) {
        // Each finished pixel is stored low byte first.
        data[size_t(s.y) * Push2_Frame::PIXEL_BYTES + size_t(s.x) * 2] = uint8_t(s.expected & 0xFF);
        data[size_t(s.y) * Push2_Frame::PIXEL_BYTES + size_t(s.x) * 2 + 1] = uint8_t(s.expected >> 8);
    }
    // 0x0101 sets every filler byte to 0x01, so any write to the filler would show.
    inst->fill(0x0101);
    inst->matrix(data.data(), 1, Lumadeck_Instance::WHOLE_SCREEN, false);
    const std::vector<uint8_t> shown = refresh();
    expect_samples(shown, "1 plane");
    // The filler bytes of each line are left as they were.
    EXPECT_EQ(shown[Push2_Frame::offset(0, 3) + Push2_Frame::PIXEL_BYTES], 0x01);
}

TEST_F(Conversion, OtherPlaneCountsChangeNothing) {
    const std::vector<uint8_t> data = source(Order::ARGB);
    // Two planes is not an accepted count: nothing is drawn and the display is not marked updated.
    inst->matrix(data.data(), 2, Lumadeck_Instance::WHOLE_SCREEN, false);
    EXPECT_FALSE(bool(inst->display_updated));
    EXPECT_EQ(pixel(inst->get_display_buf(Mode::Matrix, 0), 0, 0), 0);
}

// --- Areas of text matrices ------------------------------------------------------

TEST_F(Conversion, SlotDrawsIntoThatTextMatrixAreaCreatingIt) {
    inst->mode(Mode::Text, false);
    Named_Matrix m("area", "char", 4, W, H);
    const std::vector<uint8_t> data = source(Order::ARGB);
    std::memcpy(m.data(), data.data(), data.size());
    ASSERT_EQ(inst->get_matrix(2), nullptr);
    // The slot number comes before the name; slot 2 is still empty here.
    const std::vector<uint8_t> shown = send_matrix(atoms({num(2), sym("area")}));
    ASSERT_NE(inst->get_matrix(2), nullptr);
    // The matrix created for the slot becomes the current one.
    EXPECT_EQ(inst->current_matrix, 2);
    // A new 1 x 1 matrix covers the whole screen.
    expect_samples(shown, "slot 2");
}

TEST_F(Conversion, AreaReadsTheMatrixFromItsTopLeftCorner) {
    inst->mode(Mode::Text, false);
    Text_Matrix* two = inst->create_text_matrix(inst->name, 2, false);
    ASSERT_NE(two, nullptr);
    // An area 200 by 50 with its corner at (100, 20).
    two->x_offs = 100, two->y_offs = 20, two->total_w = 200, two->total_h = 50;
    Named_Matrix m("corner", "char", 4, W, H);
    const std::vector<uint8_t> data = source(Order::ARGB);
    std::memcpy(m.data(), data.data(), data.size());
    const std::vector<uint8_t> shown = send_matrix(atoms({num(2), sym("corner")}));
    EXPECT_EQ(pixel(shown, 100, 20), 0x001F);  // source (0, 0)
    EXPECT_EQ(pixel(shown, 101, 20), 0x07E0);  // source (1, 0)
    EXPECT_EQ(pixel(shown, 99, 20), 0);
    EXPECT_EQ(pixel(shown, 100, 19), 0);
    EXPECT_EQ(pixel(shown, 959, 0), 0);  // source (959, 0) lies outside the area's width
}

TEST_F(Conversion, AreaPastTheRightEdgeWritesOnlyOnScreenPixels) {
    inst->mode(Mode::Text, false);
    Text_Matrix* two = inst->create_text_matrix(inst->name, 2, false);
    // Only (958, 159) and (959, 159) of this area are on the screen, so only source (0, 0) and (1,
    // 0) can be written.
    two->x_offs = 958, two->y_offs = 159, two->total_w = 200, two->total_h = 100;
    const std::vector<uint8_t> data = source(Order::ARGB);
    // The third argument 2 selects slot 2's area in place of WHOLE_SCREEN, with the bytes in ARGB
    // order (false).
    inst->matrix(data.data(), 4, 2, false);
    const uint8_t* buf = inst->get_display_buf(Mode::Text, 0);
    EXPECT_EQ(pixel(buf, 958, 159), 0x001F);
    EXPECT_EQ(pixel(buf, 959, 159), 0x07E0);
    EXPECT_EQ(pixel(buf, 0, 0), 0);
}

TEST_F(Conversion, AreaWithoutHeightOnlyMarksTheDisplay) {
    inst->mode(Mode::Text, false);
    Text_Matrix* two = inst->create_text_matrix(inst->name, 2, false);
    // A zero height leaves no row to write.
    two->total_h = 0;
    const std::vector<uint8_t> data = source(Order::ARGB);
    inst->matrix(data.data(), 4, 2, false);
    // The display is still marked updated although no pixel changed.
    EXPECT_TRUE(bool(inst->display_updated));
    EXPECT_EQ(pixel(inst->get_display_buf(Mode::Text, 0), 0, 0), 0);
}

// --- Matrices the message refuses --------------------------------------------------

struct Matrix_Spec {
    const char* type;
    long planes, w, h;
};

struct Refusal {
    const char* label;
    std::function<AtomList()> list;
    Matrix_Spec matrix;  // registered as "refused"; type null: none
    const char* error;   // the one error line
};

// Each Refusal row runs as its own test case.
class Matrix_Refusals : public Conversion, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Matrix_Refusals, ErrorLineNoFrameLockRestored) {
    const Refusal& c = GetParam();
    std::unique_ptr<Named_Matrix> m;
    // A matrix is registered only when the row names a type.
    if (c.matrix.type)
        m = std::make_unique<Named_Matrix>("refused", c.matrix.type, c.matrix.planes, c.matrix.w, c.matrix.h);
    // Both lock states are tried, so the refusal must hand back whichever lock it found.
    for (long initial_lock : {0L, 1L}) {
        // The later set_lock returns the lock the refusal left behind, which must be the one set
        // here.
        if (m) m->set_lock(initial_lock);
        app->out.clear();
        // Every refusal returns false and sends no frame.
        EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(app->engine->matrix(0, c.list())); }));
        // Exactly one error line, the row's own text.
        EXPECT_EQ(app->out.at("err"), std::vector<std::string>{c.error});
        if (m) {
            EXPECT_EQ(m->set_lock(initial_lock), initial_lock);
        }
    }
    EXPECT_FALSE(bool(inst->display_updated));
    EXPECT_EQ(pixel(inst->get_display_buf(Mode::Matrix, 0), 0, 0), 0);
}

// A row with a null type registers no matrix at all.
const Matrix_Spec NONE{nullptr, 0, 0, 0};

// Each case takes its row's label as its test name; for the last row, 960 times 160 one-byte cells
// is 153600 bytes against 1920 times 160, that is 307200.
INSTANTIATE_TEST_SUITE_P(
    Cases, Matrix_Refusals,
    ::testing::Values(
        Refusal{"no_atoms", [] { return AtomList(); }, NONE, "matrix: Missing matrix name"},
        Refusal{"number_for_name", [] { return atoms({num(5)}); }, NONE, "matrix: Invalid matrix name: 5"},
        Refusal{"slot_then_number", [] { return atoms({num(2), num(7)}); }, NONE, "matrix: Invalid matrix name: 7"},
        Refusal{"float_for_name", [] { return atoms({[](AtomList& l) { l.push(1.0); }}); }, NONE,
                "matrix: Invalid matrix name: 1.0"},
        Refusal{"slot_4", [] { return atoms({num(4), sym("refused")}); }, NONE, "matrix: Invalid matrix: 4"},
        Refusal{"slot_minus_2", [] { return atoms({num(-2), sym("refused")}); }, NONE, "matrix: Invalid matrix: -2"},
        Refusal{"slot_symbol", [] { return atoms({sym("x"), sym("refused")}); }, NONE, "matrix: Invalid matrix: x"},
        // One-byte cells hold half of the 307,200 bytes of finished pixels.
        Refusal{"one_plane_too_small", [] { return atoms({sym("refused")}); }, {"char", 1, W, H},
                "matrix: Matrix data too small: refused 153600 bytes, 307200 needed"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

// --- Cell types and plane counts ---------------------------------------------------

// The data are read as bytes from their start, whatever the cell type: a
// matrix is taken when its data hold what is read. Plane counts other than
// 1, 3 and 4 are passed over without a word: the picture stays.
struct Typed {
    const char* label;
    const char* type;
    long planes;
    bool shown;  // the samples show; otherwise the earlier picture stays
};

class Matrix_Cell_Types : public Conversion, public ::testing::WithParamInterface<Typed> {};

TEST_P(Matrix_Cell_Types, ReadAsBytesOrPassedOver) {
    const Typed& c = GetParam();
    Named_Matrix m("typed", c.type, c.planes, W, H);
    std::vector<uint8_t> bytes;
    // For one plane the finished pixels go at the start of the data, even when the cells are
    // larger than bytes.
    if (c.planes == 1) {
        // Finished pixels: 160 rows of 1920 bytes from the start of the data.
        bytes.assign(size_t(Push2_Frame::PIXEL_BYTES) * H, 0);
        for (const Sample& s : SAMPLES) {
            bytes[size_t(s.y) * Push2_Frame::PIXEL_BYTES + size_t(s.x) * 2] = uint8_t(s.expected & 0xFF);
            bytes[size_t(s.y) * Push2_Frame::PIXEL_BYTES + size_t(s.x) * 2 + 1] = uint8_t(s.expected >> 8);
        }
    } else if (c.planes == 3 || c.planes == 4) {
        // Three and four planes take the RGB and ARGB layouts; any other count leaves bytes empty.
        bytes = source(c.planes == 3 ? Order::RGB : Order::ARGB);
    }
    // Whatever the cell type, its data must hold the bytes written at their start.
    ASSERT_GE(size_t(m.size()), bytes.size());
    if (!bytes.empty()) std::memcpy(m.data(), bytes.data(), bytes.size());
    // 0x2108 swapped is the pixel 0x0821, the picture that a passed-over matrix must leave in
    // place.
    inst->fill(0x2108);  // the earlier picture: pixel 0x0821

    app->out.clear();
    const std::vector<uint8_t> shown = send_matrix(atoms({sym("typed")}));
    // Neither a taken nor a passed-over matrix logs an error or a warning.
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{});
    EXPECT_EQ(app->out.at("warn"), std::vector<std::string>{});
    if (c.shown) {
        expect_samples(shown, c.label);
    } else {
        EXPECT_EQ(pixel(shown, 0, 0), 0x0821);
        EXPECT_EQ(pixel(shown, 959, 159), 0x0821);
        // A passed-over matrix also leaves the display unmarked.
        EXPECT_FALSE(bool(inst->display_updated));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Matrix_Cell_Types,
    ::testing::Values(Typed{"long_one_plane", "long", 1, true}, Typed{"long_four_planes", "long", 4, true},
                      Typed{"float32_three_planes", "float32", 3, true},
                      Typed{"float64_four_planes", "float64", 4, true}, Typed{"char_two_planes", "char", 2, false},
                      Typed{"char_five_planes", "char", 5, false}, Typed{"float32_two_planes", "float32", 2, false}),
    [](const ::testing::TestParamInfo<Typed>& info) { return std::string(info.param.label); });

TEST_F(Conversion, WrongSizeIsReportedOncePerEngine) {
    // Both have four char planes but are not 960 by 160; bar is one row too tall.
    Named_Matrix big("foo", "char", 4, 640, 480);
    Named_Matrix other("bar", "char", 4, 960, 161);
    // Lock 0 is set so that the last check shows the refusals gave it back.
    big.set_lock(0);
    for (const char* name : {"foo", "bar", "foo"}) {
        // Each message returns false and sends no frame.
        EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(app->engine->matrix(0, atoms({sym(name)}))); })) << name;
    }
    // A single error line for all three messages: only the first wrong size, foo's, is reported,
    // and foo's second try adds none.
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{"zem only supports 960x160 matrix: foo 640x480"});
    EXPECT_EQ(big.set_lock(0), 0);
}

TEST_F(Conversion, UnknownNamesAndObjectsThatAreNoMatrixAreIgnored) {
    // A Jitter object that is not a matrix, registered under a name so that the lookup finds
    // something.
    void* render = jit_object_new(gensym("jit_gl_render"), nullptr);
    ASSERT_NE(render, nullptr);
    jit_object_register(render, gensym("not_a_matrix"));
    for (const char* name : {"nothing_here", "not_a_matrix"})
        EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(app->engine->matrix(0, atoms({sym(name)}))); })) << name;
    jit_object_free(render);
    EXPECT_EQ(app->out.at("err"), std::vector<std::string>{});
    // An unknown name logs found 0 and a registered object that is no matrix logs found 1, both
    // only as debug lines and neither as an error.
    EXPECT_EQ(app->out.count("debug", "render matrix: nothing_here, found: 0"), 1);
    EXPECT_EQ(app->out.count("debug", "render matrix: not_a_matrix, found: 1"), 1);
}

}  // namespace
