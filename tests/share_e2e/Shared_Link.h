// The shared display with this process's own controller link on the
// plug-in's side, as the live master's: made after the display process has
// started, gone before it ends.
#pragma once

#include <memory>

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

    Recording_Output out;
    Fake_Master master;
    std::unique_ptr<Push2_USB> link;
};
