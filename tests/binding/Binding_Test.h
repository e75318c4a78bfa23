// A controller link made for each test, that finds the library the test
// names (through ZEM_CUSTOM_LIBUSB) at its first probe, on a simulated bus;
// the fakes' log starts empty.
//
//     Push2_USB& link = accepted_link();     // the fake of version 130, probed
//     fake_zem::set_push2_open({1});         // the display process holds the controller
//     link.open(false);
//     fake_zem::take();                      // {"is_push2_open()", ...}
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fake_App.h"
#include "Fake_Zem_Log.h"
#include "Recording_Output.h"
#include "Shared_Record.h"
#include "Sim_Controller.h"
#include "link/push2_usb.h"

using Lines = std::vector<std::string>;

class Binding_Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A library file built beside the tests: fakes/<name>.so.
    static std::string fake(const std::string& name);
    // Points the next probe at `library`.
    static void use_library(const std::string& library);
    // A fresh link (the one before it goes first) that probes `library`.
    Push2_USB& link_with(const std::string& library);
    // A link that has probed and accepted the fake of version 130; its log emptied.
    Push2_USB& accepted_link();
    // The calls of the link that reach the library when it is accepted;
    // each test of refusal makes them all and expects none.
    static void every_call(Push2_USB& link);

    Lines lines(const std::string& level) const { return out.at(level); }

    // Declared first, so it outlives the link that talks to it.
    Sim_Controller sim;
    Recording_Output out;
    Fake_Master master;
    std::unique_ptr<Push2_USB> link;
};

// Library calls as the fakes log them.
std::string viewport_call(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade);
// The probe's handshake, with the link's code.
std::string handshake_call();
