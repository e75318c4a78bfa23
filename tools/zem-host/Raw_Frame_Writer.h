// Writes every frame the simulated controller receives, as the bytes came
// (16-byte header, then the masked pixel block), to DIR/frame-NNNNNN.raw,
// beside the PNG of the same frame. Works on a thread of its own that wakes
// at each frame; the controller must keep raw bytes (set_keep_raw) and
// enough frames that none is dropped before it is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "Sim_Controller.h"

class Raw_Frame_Writer {
public:
    Raw_Frame_Writer(const Sim_Controller& sim, std::string dir);
    // Writes the frames that have arrived, then stops.
    ~Raw_Frame_Writer();
    Raw_Frame_Writer(const Raw_Frame_Writer&) = delete;
    Raw_Frame_Writer& operator=(const Raw_Frame_Writer&) = delete;

    static std::string file_name(uint64_t index);

private:
    void run();
    void write_new_frames();
    void write(const Sim_Frame& frame);

    const Sim_Controller& sim;
    const std::string dir;
    uint64_t next = 1;  // index of the next frame to write
    std::atomic<bool> stopping{false};
    std::thread thread;
};
