// The shared display with this process's own controller link on the
// plug-in's side, as the live master's: made after the display process has
// started, gone before it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Fake_App.h"
#include "Recording_Output.h"
#include "Shared_Display.h"
#include "link/push2_usb.h"

class Shared_Link : public Shared_Display {
protected:
    void SetUp() override {
        Shared_Display::SetUp();
        if (HasFatalFailure()) return;
        master.live_master = true;
        link = std::make_unique<Push2_USB>(&out);
        link->set_master(&master, &out);
    }
    void TearDown() override {
        link.reset();
        Shared_Display::TearDown();
    }
    // The link opens the controller itself, not a shared display, and its
    // picture reaches the controller whole.
    void expect_link_takes_the_controller() {
        ASSERT_TRUE(link->open(false)) << testing::PrintToString(out.at("err"));
        const int held = out.count("info", "usb_is_open: 1, shared_open: 0");
        link->dump();
        EXPECT_EQ(out.count("info", "usb_is_open: 1, shared_open: 0"), held + 1) << "taken for a shared display";
        const std::vector<uint8_t> picture = frame_checks::link_picture();
        const uint64_t before = sim.frame_count();
        link->refresh_display(picture.data());
        ASSERT_TRUE(sim.wait_for_frames(before + 1, FRAME_WAIT)) << "nothing reached the controller";
        EXPECT_TRUE(shows(*sim.last_frame(), frame_checks::WHOLE_DISPLAY, frame_checks::link_pixel));
    }

    Recording_Output out;
    Fake_Master master;
    std::unique_ptr<Push2_USB> link;
};
