// The engine's capture against real windows: one Xvfb of 1920 x 1080 at 24
// bits for the test program (black root window), a fresh X client per test
// (its windows go with it), and an opened app with the "Capture" layout on
// the simulated controller.
#pragma once

#include <memory>
#include <string>

#include "AtomList.h"
#include "Engine_Test.h"
#include "X_Test_Client.h"
#include "Xvfb_Server.h"

class Capture_Test : public Engine_Test {
public:
    static constexpr int SCREEN_W = 1920;
    static constexpr int SCREEN_H = 1080;
    static constexpr int W = Push2_Frame::WIDTH;
    static constexpr int H = Push2_Frame::HEIGHT;

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A plain window painted in one colour (0xRRGGBB), no names.
    X_Test_Client::Shown paint(int x, int y, int w, int h, uint32_t rgb);
    // A window of the DAW: WM_CLASS "live", "Live" and the title.
    X_Test_Client::Shown live_window(const std::string& title, int x, int y, int w, int h, uint32_t rgb);

    // The atoms of a message as the host reads its text: "0 100 50 960 160 1. device".
    static AtomList args(const std::string& text);
    // The display pixel of a colour: red in bits 0-4, green 5-10, blue 11-15.
    static uint16_t encoded(uint32_t rgb);
    // The instance's matrix buffer, where capture draws in mode Matrix.
    const uint8_t* matrix_buf() const;
    // Every pixel of the buffer is black, filler included.
    static bool all_black(const uint8_t* block);

    std::unique_ptr<X_Test_Client> client;
    Fake_App* app = nullptr;
    Lumadeck* engine = nullptr;
    Lumadeck_Instance* inst = nullptr;

private:
    // Kept until the program ends, across suites: the platform keeps its
    // connection from call to call, and a server replaced under it counts
    // as lost (a console line).
    static std::unique_ptr<Xvfb_Server> server;
};
