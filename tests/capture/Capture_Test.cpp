/*
 * Sets up each capture test against one shared Xvfb server and a fresh X client, then opens an app
 * with the "Capture" layout and caches its engine and first instance for the tests. The helpers
 * build the inputs a test needs: windows painted in one colour, with or without the DAW's names;
 * atom lists parsed from message text; and the 16-bit pixel a colour should become. They also give
 * read access to the matrix buffer that capture draws into.
 */
#include "Capture_Test.h"

std::unique_ptr<Xvfb_Server> Capture_Test::server;

void Capture_Test::SetUpTestSuite() {
    // The null check lets later suites reuse the first server instead of starting another.
    if (!server) server = std::make_unique<Xvfb_Server>(SCREEN_W, SCREEN_H, 24);
}

void Capture_Test::SetUp() {
    ASSERT_TRUE(server && server->is_running()) << "Xvfb did not start";
    Engine_Test::SetUp();
    client = std::make_unique<X_Test_Client>();
    ASSERT_TRUE(client->is_open()) << "cannot connect to " << server->display_name();
    app = &open_app("Capture");
    engine = app->engine.get();
    inst = engine->get_instance(0);
    app->out.clear();
}

void Capture_Test::TearDown() {
    // The client goes first, so its windows are gone before the engine's own teardown runs.
    client.reset();
    Engine_Test::TearDown();
}

X_Test_Client::Shown Capture_Test::paint(int x, int y, int w, int h, uint32_t rgb) {
    Window_Spec s;
    s.x = x, s.y = y, s.w = w, s.h = h, s.rgb = rgb;
    return client->create(s);
}

X_Test_Client::Shown Capture_Test::live_window(const std::string& title, int x, int y, int w, int h, uint32_t rgb) {
    Window_Spec s;
    s.x = x, s.y = y, s.w = w, s.h = h, s.rgb = rgb;
    s.net_wm_name = title;
    s.res_name = "live";
    s.res_class = "Live";
    return client->create(s);
}

AtomList Capture_Test::args(const std::string& text) {
    AtomList list;
    // Empty text gives an empty list without calling format.
    if (!text.empty()) list.format("%s", text.c_str());
    return list;
}

uint16_t Capture_Test::encoded(uint32_t rgb) {
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Worked example for TEAL 0x20A0C0: red 0x20 >> 3 is 4, green 0xA0 >> 2 is 40, blue 0xC0 >> 3
    // is 24, so the result is 4 + 1280 + 49152 = 0xC504.
    return uint16_t((r >> 3) | (g >> 2) << 5 | (b >> 3) << 11);
}

const uint8_t* Capture_Test::matrix_buf() const {
    return inst->get_display_buf(Mode::Matrix, 0);
}

bool Capture_Test::all_black(const uint8_t* block) {
    for (size_t i = 0; i < Push2_Frame::BLOCK_BYTES; ++i)
        if (block[i] != 0) return false;
    return true;
}
