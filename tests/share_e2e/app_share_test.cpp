// Several apps of this process share the display through the built library
// and the stand-in display process, made as host objects make them (the
// instance manager and two apps under the DAW): when one of them is freed,
// the frames that reach the controller keep the other's picture and show
// nothing of the one that left.
#include <memory>
#include <string>
#include <vector>

#include "Fake_App.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck_Instance.h"
#include "Push2_Frame.h"
#include "Recording_Output.h"
#include "Shared_Display.h"
#include "host_driver.h"

namespace {

using namespace frame_checks;

constexpr Area LEFT{0, 0, Push2_Frame::WIDTH / 2, Push2_Frame::HEIGHT};
constexpr Area RIGHT{Push2_Frame::WIDTH / 2, 0, Push2_Frame::WIDTH / 2, Push2_Frame::HEIGHT};
constexpr int FULLY_SHOWN = 0;

// Each app's picture: a pattern of its own, unlike the display process's.
uint16_t alpha_pixel(int x, int y) {
    return uint16_t(x * 37u + y * 1031u + 0x0841u);
}

uint16_t bravo_pixel(int x, int y) {
    return uint16_t(x * 53u + y * 97u + 0x1111u);
}

// Finished pixels, as a 1-plane matrix brings them.
std::vector<uint8_t> picture_of(Picture picture) {
    std::vector<uint8_t> rows(size_t(Push2_Frame::PIXEL_BYTES) * Push2_Frame::HEIGHT);
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x) {
            const uint16_t p = picture(x, y);
            rows[size_t(y) * Push2_Frame::PIXEL_BYTES + size_t(x) * 2] = uint8_t(p);
            rows[size_t(y) * Push2_Frame::PIXEL_BYTES + size_t(x) * 2 + 1] = uint8_t(p >> 8);
        }
    return rows;
}

class App_Share : public Shared_Display {
protected:
    void SetUp() override {
        Shared_Display::SetUp();
        if (HasFatalFailure()) return;
        host_set_virtual_time(1);
        manager = std::make_unique<Instance_Manager>(nullptr, &out);
        Instance_Manager::set_instance(manager.get());
        manager->first_open = false;
        alpha = live_app("Alpha");
        bravo = live_app("Bravo");
    }
    void TearDown() override {
        alpha.reset();
        bravo.reset();
        manager.reset();
        Shared_Display::TearDown();
    }
    static std::unique_ptr<Fake_App> live_app(const std::string& name) {
        auto app = std::make_unique<Fake_App>(name, "1.0", true);
        app->live_master = true;
        return app;
    }
    static void paint(Fake_App& app, Picture picture) {
        app.engine->get_instance(0)->matrix(picture_of(picture).data(), 1, Lumadeck_Instance::WHOLE_SCREEN, false);
    }
    // A frame that shows what the apps had drawn when it was asked for;
    // the heartbeat keeps their pictures in the display process's frames.
    Sim_Frame shown() {
        manager->get_USB()->send_heartbeat();
        return later();
    }

    Recording_Output out;
    std::unique_ptr<Instance_Manager> manager;
    std::unique_ptr<Fake_App> alpha;
    std::unique_ptr<Fake_App> bravo;
};

// Registered apps, each with a viewport of its own cut from the shown
// app's picture: once Alpha is freed, its half shows the display process's
// picture again, and Bravo's half Bravo's.
TEST_F(App_Share, AFreedAppLeavesNoPictureInItsViewport) {
    ASSERT_TRUE(manager->add("Alpha", "1.0", alpha.get()));
    ASSERT_TRUE(manager->add("Bravo", "1.0", bravo.get()));
    ASSERT_TRUE(alpha->open()) << display->output();
    ASSERT_TRUE(bravo->open());
    paint(*alpha, alpha_pixel);
    paint(*bravo, bravo_pixel);
    alpha->engine->refresh_display(false, true, true);
    alpha->engine->set_m4l_viewport(1, true, LEFT.x, LEFT.y, LEFT.w, LEFT.h, 0, 0, FULLY_SHOWN);
    bravo->engine->set_m4l_viewport(0, true, RIGHT.x, RIGHT.y, RIGHT.w, RIGHT.h, RIGHT.x, 0, FULLY_SHOWN);
    EXPECT_TRUE(shows(shown(), WHOLE_DISPLAY, alpha_pixel)) << "both viewports cut from Alpha's picture";

    alpha.reset();

    const Sim_Frame f = shown();
    EXPECT_TRUE(shows(f, RIGHT, bravo_pixel));
    EXPECT_TRUE(shows_daw(f, RIGHT)) << "nothing left in Alpha's viewport";
}

// Apps that opened without registering: freeing the one shown leaves
// sharing on, and the other's picture comes in its own viewport.
TEST_F(App_Share, FreeingOneUnregisteredAppKeepsSharingForTheOther) {
    ASSERT_TRUE(alpha->open()) << display->output();
    ASSERT_TRUE(bravo->open());
    paint(*alpha, alpha_pixel);
    paint(*bravo, bravo_pixel);
    alpha->engine->refresh_display(false, true, true);
    const Area& all = WHOLE_DISPLAY;
    alpha->engine->set_m4l_viewport(0, true, all.x, all.y, all.w, all.h, 0, 0, FULLY_SHOWN);
    EXPECT_TRUE(shows(shown(), WHOLE_DISPLAY, alpha_pixel));

    alpha.reset();

    EXPECT_TRUE(shows(shown(), WHOLE_DISPLAY, bravo_pixel)) << "Bravo's viewport: the whole display, no fade";
    bravo->out.clear();
    bravo->engine->dump();
    const std::vector<std::string> info = bravo->out.at("info");
    const auto line = [&info](const std::string& start) {
        for (const std::string& l : info)
            if (l.rfind(start, 0) == 0) return l;
        return std::string();
    };
    EXPECT_EQ(line("usb_is_open: "), "usb_is_open: 1, shared_open: 1");
    EXPECT_NE(line("open: ").find(", use_zem: 1, "), std::string::npos) << line("open: ");
}

}  // namespace
