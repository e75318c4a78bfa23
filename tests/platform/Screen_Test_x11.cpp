// The capture contract's screen on Linux: the program's Xvfb server, and a
// client connection per test whose windows go with it.
#include "Screen_Test.h"

#include "X_Test.h"
#include "X_Test_Client.h"

struct Screen_Test::Windows {
    X_Test_Client client;
};

Screen_Test::Screen_Test() = default;
Screen_Test::~Screen_Test() = default;

void Screen_Test::SetUp() {
    ASSERT_TRUE(X_Test::start_server()) << "Xvfb did not start";
    windows = std::make_unique<Windows>();
    ASSERT_TRUE(windows->client.is_open());
}

void Screen_Test::paint(int x, int y, int w, int h, uint32_t rgb) {
    windows->client.create(painted(x, y, w, h, rgb));  // returns once the server shows it
}

void Screen_Test::settle() {}

void Screen_Test::block_size(int w, int h, int* block_w, int* block_h) {
    *block_w = w - w % 16;
    *block_h = h;
}
