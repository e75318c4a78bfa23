// The simulated controller: a USB bus in a umockdev testbed on which the
// real system libusb finds, opens and claims the controller (vendor 0x2982,
// product 0x1967) and writes frames to its bulk OUT endpoint 0x01. The
// controller reassembles the byte stream into frames (16-byte header, then
// 327,680 bytes, whatever the request sizes), unmasks and decodes them, keeps
// the last few, writes each as PNG when asked, and can be told to fail.
//
// Setting up
//   The process must run with libumockdev-preload.so.0 preloaded from its
//   start: CTest sets LD_PRELOAD in the test's ENVIRONMENT (with
//   ASAN_OPTIONS=verify_asan_link_order=0 under AddressSanitizer); a tool
//   calls ensure_preloaded(argv) first thing in main, which re-executes the
//   program with the preload when it is missing.
//   One controller per process at a time: it owns the testbed and points
//   UMOCKDEV_DIR at it. Create it, add devices, then let libusb start. The
//   bus starts empty (libusb still initialises on it).
//
//     Sim_Controller sim;                       // empty bus 1
//     sim.add_device(0x1234, 0x5678);           // something else on the bus
//     int push2 = sim.add_controller();         // class 0: the one the link takes
//     sim.set_png_dir("/tmp/frames");           // frame-000001.png, ...
//     ... open the link, refresh ...
//     sim.wait_for_frames(1, std::chrono::seconds(5));
//     Sim_Frame f = *sim.last_frame();          // f.pixel(x, y), f.colour(x, y), f.rgb
//
// Devices are numbered from 0 in the order they are added; calls that take
// a device default to the first controller added that is still on the bus
// (FIRST_CONTROLLER). A controller plugged in again is a new device:
//
//     sim.unplug();                             // pending requests end with "no device"
//     sim.add_controller();                     // the default from now on
//
// Faults act on the requests (URBs) that reach the display endpoint, in
// submission order: inject(Sim_Fault::Stall) stalls the next request (the
// next frame's header), inject(f, 1, 1) the first request after it,
// inject(f, -1) every request until clear_faults(). With the default
// capabilities libusb splits a frame's pixel block into 20 requests of
// 16 KiB; set_scatter_gather(true) before the open makes it one request.
//
// Other processes: a child process that inherits UMOCKDEV_DIR and the
// preload (the environment does both) sees the same bus; its ioctls are
// answered by this process's testbed thread, so its frames arrive here too.
// This process must stay alive while the child uses the bus.
//
// Frames are decoded, written as PNG and kept on a thread of the controller's
// own, so that a frame's requests complete as soon as its bytes are taken:
// a sender is never held up by the encoder. A frame counts (frame_count,
// wait_for_frames) once it is kept and its PNG written; frame_count, frames
// and last_frame first wait (bounded) for the frames whose bytes have
// already arrived, so they show everything sent before the call. The
// destructor writes every frame that arrived before it returns.
//
// Threads: frames arrive on the testbed's thread; every call here is safe
// from any thread, and wait_for_frames blocks the caller only.
#pragma once

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Push2_Device.h"
#include "Sim_Device.h"
#include "Sim_Fault.h"
#include "Sim_Frame.h"
#include "Sim_Stats.h"

class Sim_Controller {
public:
    static constexpr int FIRST_CONTROLLER = -1;
    static constexpr size_t DEFAULT_KEEP = 4;
    static constexpr const char* PRELOAD_LIBRARY = "libumockdev-preload.so.0";

    Sim_Controller();
    ~Sim_Controller();
    Sim_Controller(const Sim_Controller&) = delete;
    Sim_Controller& operator=(const Sim_Controller&) = delete;

    // Whether the umockdev preload library is loaded in this process.
    static bool preloaded();
    // Re-executes the program with the preload when it is missing; returns
    // true when it is loaded, false when that could not be done. Called
    // before any thread starts, it also gives UMOCKDEV_DIR a value that
    // points at no testbed (see the constructor).
    static bool ensure_preloaded(char** argv);

    // The testbed exists and the preload is active.
    bool ok() const;
    // The testbed's root: what UMOCKDEV_DIR names.
    std::string root_dir() const;

    // Adds a controller of the given device class (0: the link takes it;
    // 0xEF: a controller the link passes over); returns its device number.
    int add_controller(uint8_t device_class = Push2_Device::DEVICE_CLASS);
    // Adds a device that is not a display (no display endpoint).
    int add_device(uint16_t vendor, uint16_t product, uint8_t device_class = 0);
    // The device leaves the bus; its pending requests end with "no device",
    // as do handles still open.
    void unplug(int device = FIRST_CONTROLLER);

    // libusb asks at each open whether it may send a transfer as one request.
    void set_scatter_gather(bool on);
    // Claiming interface 0 fails with "busy" while set.
    void set_claim_busy(bool busy, int device = FIRST_CONTROLLER);
    // Control requests (GET_STATUS) get no answer while set; each waits for
    // its sender to cancel it, as libusb does at the request's timeout.
    void set_control_unanswered(bool on, int device = FIRST_CONTROLLER);
    // While set, the testbed's thread stops before answering the next
    // request to the device, until the hold ends; wait_until_held returns
    // once it stands there (false on timeout). The calling process must
    // make no request to the device meanwhile: no one would answer it.
    void hold_requests(bool on, int device = FIRST_CONTROLLER);
    bool wait_until_held(std::chrono::milliseconds timeout, int device = FIRST_CONTROLLER);
    // Fault plan for the next requests: see the top of this file. Delay uses set_delay.
    void inject(Sim_Fault fault, int count = 1, int skip = 0, int device = FIRST_CONTROLLER);
    void clear_faults(int device = FIRST_CONTROLLER);
    void set_delay(std::chrono::milliseconds delay);

    bool claimed(int device = FIRST_CONTROLLER) const;
    Sim_Stats stats(int device = FIRST_CONTROLLER) const;

    // How many frames are kept (the newest); at least 1.
    void set_keep(size_t frames);
    // Keep the header and masked block of each frame as received (Sim_Frame::raw).
    void set_keep_raw(bool on);
    // Write every frame from now on as DIR/frame-NNNNNN.png (NNNNNN = its
    // index); the directory is created. An empty path stops writing.
    bool set_png_dir(const std::string& dir);

    // Frames received on the whole bus since the controller was created.
    uint64_t frame_count() const;
    // Waits until at least `count` frames have arrived; false on timeout.
    bool wait_for_frames(uint64_t count, std::chrono::milliseconds timeout) const;
    // The kept frames, oldest first.
    std::vector<Sim_Frame> frames() const;
    std::optional<Sim_Frame> last_frame() const;

private:
    // A frame's bytes as they arrived, with what was asked for it then.
    struct Arrival {
        uint64_t index;
        int device;
        bool raw;
        std::string png_dir;
        std::vector<uint8_t> bytes;  // header, then the masked block
    };
    // Frames waiting for the writer at most: a writer that falls behind
    // holds the bus up rather than the memory growing.
    static constexpr size_t MAX_WAITING = 32;
    // How long a reader waits for the frames that have arrived.
    static constexpr std::chrono::seconds SETTLE_BOUND{10};

    Sim_Device* find(int device) const;
    int add(const Sim_Device::Identity& identity);
    void on_frame(int device, const uint8_t* header, const uint8_t* masked_block);
    void write_frames();
    void write_frame(const Arrival& arrival);
    // Waits until the frames that have arrived are kept.
    void settle(std::unique_lock<std::mutex>& lock) const;

    UMockdevTestbed* testbed = nullptr;

    mutable std::mutex devices_mutex;
    std::vector<std::unique_ptr<Sim_Device>> devices;
    bool scatter_gather = false;
    std::chrono::milliseconds delay{200};

    mutable std::mutex frames_mutex;
    mutable std::condition_variable frame_arrived;
    std::condition_variable work;
    std::deque<Sim_Frame> kept;
    size_t keep = DEFAULT_KEEP;
    bool keep_raw = false;
    std::string png_dir;
    uint64_t assigned = 0;  // indexes handed to frames that arrived
    uint64_t received = 0;  // frames decoded, written and kept
    std::deque<Arrival> waiting;
    // Buffers of frames done with, used again: a new buffer of this size
    // costs a fresh mapping and a fault on every page of it.
    std::vector<std::vector<uint8_t>> spare_bytes;
    Sim_Frame spare_frame;
    bool stopping = false;
    std::thread writer;  // last: starts once everything above is made
};
