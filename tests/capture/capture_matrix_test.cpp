// Capture into a named matrix of the host's matrix extension: bilinear
// scaling onto its 960 x 160 area in alpha, red, green, blue order, its
// lock state kept, names that are no matrix, matrices that cannot be made.
#include <cmath>

#include "Capture_Test.h"
#include "host_driver.h"

namespace {

constexpr uint32_t TEAL = 0x20A0C0, WHITE = 0xFFFFFF, RED = 0xFF0000;

struct Argb {
    int a, r, g, b;
};

Argb at(const Named_Matrix& m, long width, int x, int y) {
    const uint8_t* p = m.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

uint32_t rgb_of(const Argb& c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

class Capture_Matrix : public Capture_Test {
protected:
    void TearDown() override {
        host_fail_jit_class("jit_matrix", 0);
        Capture_Test::TearDown();
    }
};

// 1920 x 320 onto 960 x 160: every cell is the mean of a 2 x 2 square.
TEST_F(Capture_Matrix, TheBlockIsInterpolatedOntoTheMatrixInItsPlaneOrder) {
    Named_Matrix foo("foo", "char", 4, W, H);
    paint(960, 0, 960, 320, TEAL);
    paint(101, 0, 1, 320, WHITE);  // shares display column 50 with a black column
    const auto frame = one_frame([&] { engine->capture(0, args("-1 0 0 1920 320 1. foo")); });
    const Argb inside = at(foo, W, 700, 100);
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(rgb_of(inside), TEAL);
    EXPECT_EQ(rgb_of(at(foo, W, 959, 159)), TEAL);
    const Argb line = at(foo, W, 50, 80);
    EXPECT_EQ(line.a, 255);
    for (int v : {line.r, line.g, line.b}) EXPECT_NEAR(v, 127.5, 0.6);
    EXPECT_EQ(rgb_of(at(foo, W, 49, 80)), 0u);
    EXPECT_EQ(rgb_of(at(foo, W, 51, 80)), 0u);
    // The instance is left as it was; the display is refreshed all the same.
    EXPECT_TRUE(all_black(matrix_buf()));
    EXPECT_FALSE(frame.empty());
}

TEST_F(Capture_Matrix, TheMatrixLockStateIsKept) {
    paint(0, 0, W, H, TEAL);
    for (long state : {0L, 1L}) {
        SCOPED_TRACE(state);
        Named_Matrix foo("foo", "char", 4, W, H);
        foo.set_lock(state);
        engine->capture(0, args("-1 0 0 960 160 1. foo"));
        EXPECT_EQ(foo.set_lock(0), state);
        EXPECT_EQ(rgb_of(at(foo, W, 0, 0)), TEAL);
    }
}

// The copy writes the matrix's 960 x 160 area: a smaller matrix holds its
// top-left part, a larger one keeps the rest.
TEST_F(Capture_Matrix, MatricesOfOtherSizesGetTheDisplaysArea) {
    paint(0, 0, 480, 80, TEAL);
    Named_Matrix small("small", "char", 4, 480, 80);
    engine->capture(0, args("-1 0 0 960 160 1. small"));
    EXPECT_EQ(rgb_of(at(small, 480, 479, 79)), TEAL);
    Named_Matrix large("large", "char", 4, 1200, 200);
    std::fill(large.data(), large.data() + large.size(), 0x11);
    engine->capture(0, args("-1 0 0 960 160 1. large"));
    EXPECT_EQ(rgb_of(at(large, 1200, 0, 0)), TEAL);
    EXPECT_EQ(rgb_of(at(large, 1200, 959, 159)), 0u);
    EXPECT_EQ(rgb_of(at(large, 1200, 960, 0)), 0x111111u);
    EXPECT_EQ(rgb_of(at(large, 1200, 0, 160)), 0x111111u);
}

TEST_F(Capture_Matrix, NamesThatAreNoMatrixDrawNothingButTheDisplayIsRefreshed) {
    paint(0, 0, W, H, TEAL);
    void* render = jit_object_new(gensym("jit_gl_render"), nullptr);
    ASSERT_NE(render, nullptr);
    jit_object_register(render, gensym("renderer"));
    for (const char* name : {"nothing", "renderer", "0"}) {
        SCOPED_TRACE(name);
        const auto frame = one_frame([&] { engine->capture(0, args(std::string("-1 0 0 960 160 1. ") + name)); });
        EXPECT_EQ(pixel(frame, 0, 0), 0);
        EXPECT_TRUE(app->out.at("err").empty());
    }
    jit_object_free(render);
}

TEST_F(Capture_Matrix, MatricesThatCannotBeMadeAreReported) {
    paint(0, 0, SCREEN_W, SCREEN_H, TEAL);
    Named_Matrix foo("foo", "char", 4, W, H);
    host_fail_jit_class("jit_matrix", 1);
    struct Case {
        const char* what;
        const char* atoms;
    };
    for (const Case& c : {Case{"scaled into the instance", "-1 0 0 1920 320"},
                          Case{"into a named matrix", "-1 0 0 960 160 1. foo"}}) {
        SCOPED_TRACE(c.what);
        app->out.clear();
        const auto frame = one_frame([&] { engine->capture(0, args(c.atoms)); });
        EXPECT_EQ(app->out.at("err"), std::vector<std::string>{"Cannot create matrix"});
        EXPECT_EQ(pixel(frame, 0, 0), 0);
    }
    EXPECT_EQ(foo.set_lock(0), 0);
    EXPECT_EQ(rgb_of(at(foo, W, 0, 0)), 0u);
    // The direct size needs no matrix.
    app->out.clear();
    const auto frame = one_frame([&] { engine->capture(0, args("-1 0 0 960 160")); });
    EXPECT_EQ(pixel(frame, 0, 0), encoded(TEAL));
    EXPECT_TRUE(app->out.at("err").empty());
}

}  // namespace
