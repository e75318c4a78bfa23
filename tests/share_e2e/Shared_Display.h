// The shared display end to end: the simulated controller in the test
// process, and the stand-in display process (Push2DisplayProcess) started as
// a child with the built display-sharing library preloaded (and umockdev,
// so that it finds this process's simulated bus), sending its moving test
// picture. Each test has its own shared file; the test process and every
// child name it in ZEM_SHARED_FILE, and ZEM_CUSTOM_LIBUSB points the
// plug-in's link at the built library.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Child_Process.h"
#include "Frame_Checks.h"
#include "Sim_Controller.h"

class Shared_Display : public ::testing::Test {
protected:
    static constexpr auto START_WAIT = std::chrono::seconds(30);
    static constexpr auto FRAME_WAIT = std::chrono::seconds(10);

    void SetUp() override;
    void TearDown() override;
    // What a test leaves at the shared file's path before the display process starts.
    virtual void before_display_process() {}
    // Whether SetUp starts the display process (and waits for its frames).
    virtual bool display_process_at_start() const { return true; }
    // Starts the stand-in display process, its output in the named file;
    // `display` holds it from then on.
    void start_display_process(const std::string& output_name);

    // The newest frame once `frames` more have arrived (a change made now
    // shows in it: the display process queues a frame's transfers ahead).
    Sim_Frame later(int frames = 3);
    // The environment of a child that shares this display.
    std::map<std::string, std::string> child_env(bool preload_library) const;
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::string shared_file;
    // Declared before the children, so that it outlives them.
    Sim_Controller sim;
    std::unique_ptr<Child_Process> display;
};
