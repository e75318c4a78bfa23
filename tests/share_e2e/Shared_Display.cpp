/*
 * Gives each test its own temporary directory and a shared file path inside it. It adds the
 * simulated controller, exports the shared file and library paths to this process and its
 * children, and lets a subclass prepare before the display process starts and delivers its first
 * three frames. TearDown asks the display process to end with SIGTERM and expects exit status 0.
 * It then empties both variables and removes the directory.
 */
#include "Shared_Display.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "Push2_Frame.h"
#include "Shared_File.h"
#include "link/Zem_Library.h"

namespace {

constexpr const char* UMOCKDEV_PRELOAD = "libumockdev-preload.so.0";

}  // namespace

void Shared_Display::SetUp() {
    char pattern[] = "/tmp/zem-e2e-XXXXXX";
    // mkdtemp replaces the XXXXXX in `pattern` itself, so `dir` takes the name that was actually
    // created.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    shared_file = path("zem");
    ASSERT_TRUE(sim.ok());
    sim.add_controller();
    // For the link in this process, and for every child (they inherit it).
    setenv(Shared_File::PATH_VARIABLE, shared_file.c_str(), 1);
    setenv(Zem_Library::PATH_VARIABLE, ZEM_LIBRARY_PATH, 1);
    before_display_process();
    // A subclass may stop here, either by a fatal failure while it prepares or by not wanting the
    // display process started yet.
    if (HasFatalFailure() || !display_process_at_start()) return;
    start_display_process("display-process.txt");
    ASSERT_TRUE(display->started());
    ASSERT_TRUE(sim.wait_for_frames(3, START_WAIT)) << display->output();
}

void Shared_Display::start_display_process(const std::string& output_name) {
    display = std::make_unique<Child_Process>(std::vector<std::string>{DISPLAY_PROCESS_PATH}, child_env(true),
                                              path(output_name));
}

void Shared_Display::TearDown() {
    // signal is false when the process never started or has already been reaped, and then no exit
    // status is checked.
    if (display && display->signal(SIGTERM)) {
        EXPECT_EQ(display->wait(START_WAIT), 0) << display->output();
    }
    display.reset();
    setenv(Shared_File::PATH_VARIABLE, "", 1);  // see e2e_main.cpp
    setenv(Zem_Library::PATH_VARIABLE, "", 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

Sim_Frame Shared_Display::later(int frames) {
    // The target counts from now; for example, with 10 frames so far and frames = 3, it waits for
    // frame 13.
    const uint64_t wanted = sim.frame_count() + uint64_t(frames);
    EXPECT_TRUE(sim.wait_for_frames(wanted, FRAME_WAIT)) << display->output();
    if (auto frame = sim.last_frame()) return *frame;
    // Nothing arrived: a black frame, which no check takes for a picture.
    Sim_Frame black;
    black.pixels.assign(Push2_Frame::BLOCK_BYTES, 0);
    return black;
}

std::map<std::string, std::string> Shared_Display::child_env(bool preload_library) const {
    std::string preload = UMOCKDEV_PRELOAD;
    // The umockdev preload always comes first, and the sharing library is appended only when asked
    // for; for example "libumockdev-preload.so.0:" followed by the library path.
    if (preload_library) preload += std::string(":") + ZEM_LIBRARY_PATH;
    return {{"LD_PRELOAD", preload}, {Shared_File::PATH_VARIABLE, shared_file}};
}
