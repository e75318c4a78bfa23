#include "Sim_Controller.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Png_Writer.h"

namespace {

// Set before re-executing, so that a preload that still does not load ends
// the attempt instead of looping.
constexpr const char* REEXEC_MARK = "ZEM_SIM_REEXEC";
constexpr const char* ASAN_ORDER = "verify_asan_link_order=0";
// The testbed's variable, and a value for it that names no folder: nothing
// is redirected while it holds it (PID 0 has no entry in /proc).
constexpr const char* TESTBED_DIR_ENV = "UMOCKDEV_DIR";
constexpr const char* NO_TESTBED = "/proc/0/no-testbed";

void append_env(const char* name, const std::string& value, const char* separator) {
    const char* old = std::getenv(name);
    const std::string joined = old && *old ? value + separator + old : value;
    setenv(name, joined.c_str(), 1);
}

// A new testbed starts its worker thread, which reads the environment, and
// then sets UMOCKDEV_DIR. Adding a variable moves the environment's array
// and frees the old one under the reading thread; changing the value of one
// that exists does not. So the variable is there, pointing at no testbed,
// before a testbed is made (umockdev removes it again when one ends).
void keep_testbed_variable() {
    setenv(TESTBED_DIR_ENV, NO_TESTBED, 0);
}

}  // namespace

Sim_Controller::Sim_Controller() : writer([this] { write_frames(); }) {
    if (!preloaded())
        std::fprintf(stderr, "Sim_Controller: %s is not preloaded; libusb would see the real bus\n", PRELOAD_LIBRARY);
    keep_testbed_variable();
    testbed = umockdev_testbed_new();
    // libusb looks for usbfs before it enumerates: the bus directory must
    // exist even while the bus is empty.
    const std::string bus = root_dir() + "/dev/bus/usb/001";
    g_mkdir_with_parents(bus.c_str(), 0755);
}

Sim_Controller::~Sim_Controller() {
    // Frames that have arrived are written while the testbed's folder (where
    // tests put their PNG files) is still there.
    {
        std::unique_lock<std::mutex> lock(frames_mutex);
        settle(lock);
    }
    // The testbed goes first: it stops the thread that calls the devices.
    if (testbed) g_object_unref(testbed);
    {
        std::lock_guard<std::mutex> lock(devices_mutex);
        devices.clear();
    }
    // No frame comes any more; the writer ends once it has written the rest.
    {
        std::lock_guard<std::mutex> lock(frames_mutex);
        stopping = true;
    }
    work.notify_all();
    writer.join();
}

bool Sim_Controller::preloaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libumockdev-preload") != std::string::npos) return true;
    return false;
}

bool Sim_Controller::ensure_preloaded(char** argv) {
    if (preloaded()) {
        keep_testbed_variable();
        return true;
    }
    if (std::getenv(REEXEC_MARK)) return false;
    append_env("LD_PRELOAD", PRELOAD_LIBRARY, ":");
    // Under AddressSanitizer the preload comes before the sanitizer runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!asan || !std::strstr(asan, "verify_asan_link_order")) append_env("ASAN_OPTIONS", ASAN_ORDER, ":");
    setenv(REEXEC_MARK, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("Sim_Controller: re-executing with the preload");
    return false;
}

bool Sim_Controller::ok() const { return testbed && preloaded(); }

std::string Sim_Controller::root_dir() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    std::string dir = root;
    g_free(root);
    return dir;
}

int Sim_Controller::add_controller(uint8_t device_class) {
    return add({Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID, device_class, true});
}

int Sim_Controller::add_device(uint16_t vendor, uint16_t product, uint8_t device_class) {
    return add({vendor, product, device_class, false});
}

int Sim_Controller::add(const Sim_Device::Identity& identity) {
    std::lock_guard<std::mutex> lock(devices_mutex);
    const int id = int(devices.size());
    auto device = std::make_unique<Sim_Device>(
        testbed, id, identity,
        [this](int from, const uint8_t* header, const uint8_t* block) { on_frame(from, header, block); });
    device->set_scatter_gather(scatter_gather);
    devices.push_back(std::move(device));
    return id;
}

Sim_Device* Sim_Controller::find(int device) const {
    std::lock_guard<std::mutex> lock(devices_mutex);
    if (device == FIRST_CONTROLLER) {
        for (const auto& d : devices)
            if (d->identity().display && d->present()) return d.get();
        return nullptr;
    }
    if (device < 0 || size_t(device) >= devices.size()) return nullptr;
    return devices[size_t(device)].get();
}

void Sim_Controller::unplug(int device) {
    if (Sim_Device* d = find(device)) d->unplug(testbed);
}

void Sim_Controller::set_scatter_gather(bool on) {
    std::lock_guard<std::mutex> lock(devices_mutex);
    scatter_gather = on;
    for (const auto& d : devices) d->set_scatter_gather(on);
}

void Sim_Controller::set_claim_busy(bool busy, int device) {
    if (Sim_Device* d = find(device)) d->set_claim_busy(busy);
}

void Sim_Controller::set_control_unanswered(bool on, int device) {
    if (Sim_Device* d = find(device)) d->set_control_unanswered(on);
}

void Sim_Controller::hold_requests(bool on, int device) {
    if (Sim_Device* d = find(device)) d->hold_requests(on);
}

bool Sim_Controller::wait_until_held(std::chrono::milliseconds timeout, int device) {
    Sim_Device* d = find(device);
    return d && d->wait_until_held(timeout);
}

void Sim_Controller::inject(Sim_Fault fault, int count, int skip, int device) {
    std::chrono::milliseconds fault_delay;
    {
        std::lock_guard<std::mutex> lock(devices_mutex);
        fault_delay = delay;
    }
    if (Sim_Device* d = find(device)) d->inject(fault, count, skip, fault_delay);
}

void Sim_Controller::clear_faults(int device) {
    if (Sim_Device* d = find(device)) d->clear_faults();
}

void Sim_Controller::set_delay(std::chrono::milliseconds new_delay) {
    std::lock_guard<std::mutex> lock(devices_mutex);
    delay = new_delay;
}

bool Sim_Controller::claimed(int device) const {
    const Sim_Device* d = find(device);
    return d && d->claimed();
}

Sim_Stats Sim_Controller::stats(int device) const {
    const Sim_Device* d = find(device);
    return d ? d->stats() : Sim_Stats{};
}

void Sim_Controller::set_keep(size_t frames) {
    std::lock_guard<std::mutex> lock(frames_mutex);
    keep = frames > 0 ? frames : 1;
    while (kept.size() > keep) kept.pop_front();
}

void Sim_Controller::set_keep_raw(bool on) {
    std::lock_guard<std::mutex> lock(frames_mutex);
    keep_raw = on;
}

bool Sim_Controller::set_png_dir(const std::string& dir) {
    if (!dir.empty() && g_mkdir_with_parents(dir.c_str(), 0755) != 0) return false;
    std::lock_guard<std::mutex> lock(frames_mutex);
    png_dir = dir;
    return true;
}

// On the testbed's thread: the bytes are copied and the request completes.
void Sim_Controller::on_frame(int device, const uint8_t* header, const uint8_t* masked_block) {
    Arrival arrival{0, device, false, {}, {}};
    {
        std::lock_guard<std::mutex> lock(frames_mutex);
        if (!spare_bytes.empty()) {
            arrival.bytes = std::move(spare_bytes.back());
            spare_bytes.pop_back();
        }
    }
    arrival.bytes.resize(Push2_Frame::HEADER_BYTES + Push2_Frame::BLOCK_BYTES);
    std::memcpy(arrival.bytes.data(), header, Push2_Frame::HEADER_BYTES);
    std::memcpy(arrival.bytes.data() + Push2_Frame::HEADER_BYTES, masked_block, Push2_Frame::BLOCK_BYTES);
    {
        std::unique_lock<std::mutex> lock(frames_mutex);
        work.wait(lock, [&] { return waiting.size() < MAX_WAITING; });
        arrival.index = ++assigned;
        arrival.raw = keep_raw;
        arrival.png_dir = png_dir;
        waiting.push_back(std::move(arrival));
    }
    work.notify_all();
}

void Sim_Controller::write_frames() {
    std::unique_lock<std::mutex> lock(frames_mutex);
    for (;;) {
        work.wait(lock, [&] { return stopping || !waiting.empty(); });
        if (waiting.empty()) return;
        Arrival arrival = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        work.notify_all();  // room for the next arrival
        write_frame(arrival);
        lock.lock();
        spare_bytes.push_back(std::move(arrival.bytes));
    }
}

void Sim_Controller::write_frame(const Arrival& arrival) {
    const uint8_t* header = arrival.bytes.data();
    // Only this thread touches the spare frame.
    Sim_Frame frame = std::move(spare_frame);
    frame.decode_into(arrival.index, arrival.device, header, header + Push2_Frame::HEADER_BYTES, arrival.raw);
    if (!arrival.png_dir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(arrival.index));
        std::string error;
        if (!Png_Writer::write_rgb(arrival.png_dir + name, frame.rgb.data(), Push2_Frame::WIDTH, Push2_Frame::HEIGHT,
                                   &error))
            std::fprintf(stderr, "Sim_Controller: cannot write %s%s: %s\n", arrival.png_dir.c_str(), name,
                         error.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(frames_mutex);
        kept.push_back(std::move(frame));
        while (kept.size() > keep) {
            spare_frame = std::move(kept.front());
            kept.pop_front();
        }
        ++received;
    }
    frame_arrived.notify_all();
}

void Sim_Controller::settle(std::unique_lock<std::mutex>& lock) const {
    const uint64_t arrived = assigned;
    frame_arrived.wait_for(lock, SETTLE_BOUND, [&] { return received >= arrived; });
}

uint64_t Sim_Controller::frame_count() const {
    std::unique_lock<std::mutex> lock(frames_mutex);
    settle(lock);
    return received;
}

bool Sim_Controller::wait_for_frames(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(frames_mutex);
    return frame_arrived.wait_for(lock, timeout, [&] { return received >= count; });
}

std::vector<Sim_Frame> Sim_Controller::frames() const {
    std::unique_lock<std::mutex> lock(frames_mutex);
    settle(lock);
    return {kept.begin(), kept.end()};
}

std::optional<Sim_Frame> Sim_Controller::last_frame() const {
    std::unique_lock<std::mutex> lock(frames_mutex);
    settle(lock);
    if (kept.empty()) return std::nullopt;
    return kept.back();
}
