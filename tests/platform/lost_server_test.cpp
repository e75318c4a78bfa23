// The X server goes away under the connection the platform keeps: between
// two calls, or while a call waits for its answer. The process lives on, the
// call gives nothing, the console says once that the display was lost, and a
// server started afterwards is used at the next call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Host_Recorder.h"
#include "platform/Util.h"
#include "X_Test_Client.h"
#include "Xvfb_Server.h"

namespace {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;
constexpr uint32_t GREEN = 0x00C000;
// Time for a call on a frozen server to reach its wait for the answer.
constexpr auto CALL_UNDER_WAY = std::chrono::milliseconds(200);

enum class Loss { BETWEEN_CALLS, DURING_CAPTURE, DURING_LOOKUP };

struct Loss_Case {
    const char* name;
    Loss loss;
};

const Loss_Case CASES[] = {
    {"KilledBetweenTwoCalls", Loss::BETWEEN_CALLS},
    {"KilledWhileACaptureWaitsForItsPixels", Loss::DURING_CAPTURE},
    {"KilledWhileAWindowLookupWaitsForAnAnswer", Loss::DURING_LOOKUP},
};

bool captures(int w, int h) {
    uint8_t* pixels = Util::capture_screen(0, 0, &w, &h);
    std::free(pixels);
    return pixels != nullptr;
}

// 0xRRGGBB of the screen's top-left pixel, or ~0 when nothing was copied.
uint32_t corner_colour() {
    int w = 16, h = 1;
    uint8_t* p = Util::capture_screen(0, 0, &w, &h);
    const uint32_t rgb = p ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0] : ~0u;
    std::free(p);
    return rgb;
}

class LostServerTest : public ::testing::TestWithParam<Loss_Case> {
protected:
    // Static, so that the servers end also when a call ends the process.
    static std::unique_ptr<Xvfb_Server> first;
    static std::unique_ptr<Xvfb_Server> second;

    void TearDown() override {
        second.reset();
        first.reset();
    }

    // Kills the first server at the moment the case names.
    void lose_first(Loss loss) {
        if (loss == Loss::BETWEEN_CALLS) {
            first->kill_now();
            EXPECT_FALSE(captures(SCREEN_W, SCREEN_H));
            return;
        }
        first->freeze();
        bool gave_something = true;
        std::thread call([&] {
            gave_something = loss == Loss::DURING_CAPTURE ? captures(SCREEN_W, SCREEN_H)
                                                          : Util::get_window_rect("Arrangement").size() != 1;
        });
        std::this_thread::sleep_for(CALL_UNDER_WAY);
        first->kill_now();
        call.join();
        EXPECT_FALSE(gave_something);
    }
};

std::unique_ptr<Xvfb_Server> LostServerTest::first;
std::unique_ptr<Xvfb_Server> LostServerTest::second;

TEST_P(LostServerTest, TheProcessLivesOnAndANewServerIsUsed) {
    first = std::make_unique<Xvfb_Server>(SCREEN_W, SCREEN_H, 24);
    ASSERT_TRUE(first->is_running());
    const std::string first_name = first->display_name();
    ASSERT_TRUE(captures(SCREEN_W, SCREEN_H)) << "the connection is open before the loss";

    Host_Recorder console;
    lose_first(GetParam().loss);
    EXPECT_FALSE(captures(SCREEN_W, SCREEN_H)) << "no server: nothing";
    EXPECT_EQ(Util::get_window_rect("Arrangement"), std::vector<int>{0});

    second = std::make_unique<Xvfb_Server>(SCREEN_W, SCREEN_H, 24);
    ASSERT_TRUE(second->is_running());
    X_Test_Client client;
    ASSERT_TRUE(client.is_open());
    Window_Spec spec;
    spec.rgb = GREEN;
    client.create(spec);
    EXPECT_EQ(corner_colour(), GREEN) << "the next call uses the new server";

    std::vector<Host_Recorder::Line> lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].is_error);
    EXPECT_EQ(lines[0].text, "Lost X display: " + first_name);
}

std::string case_name(const ::testing::TestParamInfo<Loss_Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Losses, LostServerTest, ::testing::ValuesIn(CASES), case_name);

}  // namespace
