#include "Binding_Test.h"

#include <cstdlib>
#include <vector>

#include "Zem_Handshake.h"
#include "link/Zem_Library.h"

void Binding_Test::SetUp() {
    ASSERT_TRUE(sim.ok());
    fake_zem::reset();
}

// The simulated controller's thread reads the environment while a test
// runs. Adding a variable may move the whole environment and free the old
// one under that reader; replacing the value of one that is there does not.
// So the variable is there from the program's start (see binding_main.cpp),
// and "no library named" is its empty value, never its removal.
void Binding_Test::TearDown() {
    link.reset();
    setenv(Zem_Library::PATH_VARIABLE, "", 1);
}

std::string Binding_Test::fake(const std::string& name) {
    return std::string(FAKE_DIR) + "/" + name + ".so";
}

void Binding_Test::use_library(const std::string& library) {
    setenv(Zem_Library::PATH_VARIABLE, library.c_str(), 1);
}

Push2_USB& Binding_Test::link_with(const std::string& library) {
    use_library(library);
    link.reset();
    link = std::make_unique<Push2_USB>(&out);
    link->set_master(&master, &out);
    return *link;
}

Push2_USB& Binding_Test::accepted_link() {
    Push2_USB& l = link_with(fake("zem_130"));
    EXPECT_TRUE(l.is_custom());
    fake_zem::take();
    out.clear();
    return l;
}

void Binding_Test::every_call(Push2_USB& l) {
    l.set_use_zem(true);
    l.send_heartbeat();
    std::vector<uint8_t> buf(Push2_Frame::BLOCK_BYTES);
    l.get_zem_display_buf(buf.data());
    l.set_m4l_viewport(1, true, 2, 3, 4, 5, 6, 7, 8);
    l.close_m4l_viewport(1);
    l.full_m4l_viewport(1);
    l.set_m4l_viewport_fade(1, 9);
    l.dump();
}

std::string handshake_call() {
    return "get_version(" + std::to_string(Zem_Handshake::CODE) + ")";
}

std::string viewport_call(int app, int show, int x, int y, int w, int h, int xo, int yo, int fade) {
    std::string text = "viewport(";
    const char* separator = "";
    for (int v : {app, show, x, y, w, h, xo, yo, fade}) {
        text += separator + std::to_string(v);
        separator = ", ";
    }
    return text + ")";
}
