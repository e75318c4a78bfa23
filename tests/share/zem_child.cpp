// A process that runs with the built libusb-1.0-zem.so preloaded (the test
// that starts it sets LD_PRELOAD and a private shared-file path) and reports
// what it sees as "key=value" lines on standard output.
//
//   zem_child hold       report, then wait for standard input to close and exit normally
//   zem_child fork-exit  a forked copy exits normally; report what is left
//   zem_child usb        with a controller simulated by umockdev (preloaded
//                        too): open, submit asynchronously and synchronously, close
#include <dlfcn.h>
#include <glib/gstdio.h>
#include <libusb.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Push2_Device.h"
#include "Shared_Record.h"
#include "Zem_Handshake.h"

namespace {

// Transfers below go to this endpoint; other_endpoint uses DISPLAY + 1, which the descriptors also
// declare, so the reports show whether a transfer on a neighbouring endpoint is painted as well.
constexpr uint8_t DISPLAY = Push2_Device::DISPLAY_ENDPOINT;
// The length of each data transfer below; the header transfer uses Push2_Frame::HEADER_BYTES
// instead.
constexpr int CHUNK = int(Push2_Device::TRANSFER_BYTES);

template <typename Function>
Function zem(const char* name) {
    // RTLD_DEFAULT searches every object loaded in the process, so the preloaded library's
    // functions are found without linking against them; the result is nullptr when the library is
    // absent.
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

using Get_Version = int (*)(int);
using Get_State = shared_state* (*)();
using Int_Call = void (*)(int);
using Void_Call = void (*)();
using Is_Open = int (*)();
using Viewport = void (*)(int, int, int, int, int, int, int, int, int);

// main makes stdout line-buffered, so each report line reaches the test's output file as soon as
// it is printed.
void report(const char* key, long value) { printf("%s=%ld\n", key, value); }

// "loaded" is reported whenever the version function resolves; version, state and instances follow
// only when both symbols exist, and the version call with the handshake code comes before any
// state is read.
void report_state() {
    const auto get_version = zem<Get_Version>("libusb_zem_get_version");
    const auto get_state = zem<Get_State>("libusb_zem_get_state");
    report("loaded", get_version != nullptr);
    if (!get_version || !get_state) return;
    report("version", get_version(Zem_Handshake::CODE));
    report("state", get_state() != nullptr);
    if (get_state()) report("instances", long(get_state()->num_instances));
}

// The report is flushed before blocking, so the test can read it while this process still runs.
// The loop ends when read returns 0 (the test closed the pipe) or -1, and the process then exits
// normally.
int hold() {
    report_state();
    fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}

// The parent waits for the forked copy to end before reporting, so the report shows what that
// copy's exit left behind: the instance count and whether the file at `path` still exists. The
// copy's status is not looked at.
int fork_exit(const char* path) {
    const pid_t child = fork();
    if (child == 0) exit(0);  // runs the unload hook of the forked copy
    int status = 0;
    waitpid(child, &status, 0);
    report_state();
    struct stat st;
    report("exists", stat(path, &st) == 0);
    return 0;
}

// Device, configuration, interface and one bulk OUT endpoint 0x01 (and 0x02).
std::vector<uint8_t> descriptors(uint16_t vendor, uint16_t product) {
    // Vendor and product IDs are stored low byte first; for example 0x1234 becomes 0x34 followed
    // by 0x12.
    return {18, 1, 0x00, 0x02, 0, 0, 0, 64, uint8_t(vendor), uint8_t(vendor >> 8), uint8_t(product), uint8_t(product >> 8),
            0x00, 0x01, 0, 0, 0, 1,
            9, 2, 32, 0, 1, 1, 0, 0x80, 50,
            9, 4, 0, 0, 2, 0xFF, 0, 0, 0,
            7, 5, 0x01, 2, 0x00, 0x02, 0,
            7, 5, 0x02, 2, 0x00, 0x02, 0};
}

void add_device(UMockdevTestbed* bed, const char* name, int number, uint16_t vendor, uint16_t product) {
    char node[64], vendor_text[16], product_text[16], devnum[16], devnum_padded[8];
    // For example, number 2 gives the node "/dev/bus/usb/001/002" and DEVNUM "002"; the sysfs
    // texts end in a newline, as sysfs files do.
    snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", number);
    snprintf(vendor_text, sizeof vendor_text, "%04x\n", vendor);
    snprintf(product_text, sizeof product_text, "%04x\n", product);
    snprintf(devnum, sizeof devnum, "%d\n", number);
    snprintf(devnum_padded, sizeof devnum_padded, "%03d", number);
    // The nullptr after "speed" ends the sysfs attributes, and the final nullptr ends the udev
    // properties.
    gchar* sys = umockdev_testbed_add_device(bed, "usb", name, nullptr, "idVendor", vendor_text, "idProduct", product_text,
                                             "busnum", "1\n", "devnum", devnum, "speed", "480\n", nullptr, "DEVNAME", node,
                                             "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", devnum_padded, nullptr);
    std::vector<uint8_t> bytes = descriptors(vendor, product);
    // libusb's Linux backend reads a device's descriptors from this sysfs file.
    umockdev_testbed_set_attribute_binary(bed, sys, "descriptors", bytes.data(), gssize(bytes.size()));
    gchar* root = umockdev_testbed_get_root_dir(bed);
    const std::string dir = std::string(root) + "/dev/bus/usb/001";
    g_mkdir_with_parents(dir.c_str(), 0755);
    // An empty file is created at the node path inside the testbed root, after its directory, so
    // that the device path the properties name exists.
    g_file_set_contents((std::string(root) + node).c_str(), "", 0, nullptr);
    g_free(root);
    g_free(sys);
}

// Opens the first listed device whose vendor matches, reporting libusb_open's result as "open" for
// each attempt; the loop stops once a handle is set. Returns nullptr when no device matches or
// every open fails. The list is freed with unref 1, while an open handle keeps its own reference
// to its device.
libusb_device_handle* open_device(libusb_context* context, uint16_t vendor) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < count && !handle; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == vendor) report("open", libusb_open(list[i], &handle));
    }
    libusb_free_device_list(list, 1);
    return handle;
}

// The pixels of the 8 lines of a transfer are the same (filler bytes are never painted).
bool same_pixels(const uint8_t* sent, const uint8_t* painted) {
    for (int line = 0; line < Push2_Device::LINES_PER_TRANSFER; ++line) {
        const size_t at = size_t(line) * Push2_Frame::LINE_BYTES;
        if (memcmp(sent + at, painted + at, Push2_Frame::PIXEL_BYTES) != 0) return false;
    }
    return true;
}

// Submits one bulk transfer of `length` zero bytes; reports its result and
// whether it went out changed (painted by the library).
void submit(const char* key, libusb_device_handle* handle, uint8_t endpoint, int length,
            int (*through)(libusb_transfer*), const uint8_t* painted) {
    // The buffer starts as zeros, so "painted" can only be 1 if the call wrote the expected pixels
    // into it; with `painted` null, as for the header, it is always 0.
    std::vector<uint8_t> bytes(size_t(length), 0);
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    // No callback is given, and the transfer is freed right after `through` returns, so only the
    // submit result and the buffer as it then stands are reported.
    libusb_fill_bulk_transfer(transfer, handle, endpoint, bytes.data(), length, nullptr, nullptr, 100);
    const std::string name(key);
    report((name + "_result").c_str(), through(transfer));
    report((name + "_painted").c_str(), painted && same_pixels(bytes.data(), painted));
    libusb_free_transfer(transfer);
}

int usb() {
    UMockdevTestbed* bed = umockdev_testbed_new();
    // The controller sits at device 2 and a device of another vendor at device 3, both on bus 1.
    add_device(bed, "usb1", 2, Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID);
    add_device(bed, "usb2", 3, 0x1234, 0x5678);
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) return 3;

    // Before any device is opened: the handshake, then the shared buffer is turned on, a viewport
    // is set, a heartbeat is sent and the shared state is fetched.
    zem<Get_Version>("libusb_zem_get_version")(Zem_Handshake::CODE);
    zem<Int_Call>("libusb_zem_use_shared_buffer")(1);
    zem<Viewport>("libusb_zem_viewport")(0, 1, 0, 0, 960, 160, 0, 0, -1);
    zem<Void_Call>("libusb_zem_heartbeat")();
    shared_state* record = zem<Get_State>("libusb_zem_get_state")();
    // The buffer used is the one g_render_buf selects: index 1 when it is nonzero, otherwise 0.
    uint8_t* front = record->render_buf[record->g_render_buf != 0 ? 1 : 0];
    // Each byte i gets (i * 7 + 3) truncated to 8 bits, so bytes 0, 1, 2 hold 3, 10, 17;
    // neighbouring bytes always differ, so an untouched all-zero line never matches.
    for (size_t i = 0; i < sizeof record->render_buf[0]; ++i) front[i] = uint8_t(i * 7 + 3);
    const auto is_open = zem<Is_Open>("libusb_zem_is_push2_open");

    Dl_info info{};
    // dladdr tells which loaded object provides the libusb_submit_transfer this program calls; 1
    // when that object is the preloaded zem library.
    dladdr(reinterpret_cast<void*>(&libusb_submit_transfer), &info);
    report("hook_in_zem_library", info.dli_fname && strstr(info.dli_fname, "libusb-1.0-zem.so") != nullptr);
    // RTLD_NOLOAD returns the system libusb only if it is already loaded, without loading it. Its
    // own libusb_submit_transfer then skips the preloaded one, so "real" shows what an unhooked
    // submit does to the same chunk.
    void* system_libusb = dlopen("libusb-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    const auto real_submit = reinterpret_cast<int (*)(libusb_transfer*)>(dlsym(system_libusb, "libusb_submit_transfer"));

    libusb_device_handle* controller = open_device(context, Push2_Device::VENDOR_ID);
    // Exit codes 3, 4 and 5 tell the test which step failed before the remaining reports.
    if (!controller) return 4;
    report("push2_open", is_open());
    submit("header", controller, DISPLAY, int(Push2_Frame::HEADER_BYTES), libusb_submit_transfer, nullptr);
    submit("data", controller, DISPLAY, CHUNK, libusb_submit_transfer, front);
    submit("real", controller, DISPLAY, CHUNK, real_submit, front);
    std::vector<uint8_t> bytes(CHUNK, 0);
    int done = 0;
    // The synchronous transfer is checked against the second chunk of the buffer, and the later
    // transfers against the third.
    report("sync_result", libusb_bulk_transfer(controller, DISPLAY, bytes.data(), CHUNK, &done, 100));
    report("sync_painted", same_pixels(bytes.data(), front + CHUNK));
    submit("other_endpoint", controller, DISPLAY + 1, CHUNK, libusb_submit_transfer, front + 2 * CHUNK);

    libusb_device_handle* other = open_device(context, 0x1234);
    if (!other) return 5;
    // is_open is reported after the other device opens, after it closes, and after the controller
    // closes, which shows whether only the controller's handle changes it.
    report("push2_open_with_other", is_open());
    submit("other_device", other, DISPLAY, CHUNK, libusb_submit_transfer, front + 2 * CHUNK);
    libusb_close(other);
    report("push2_open_after_other_closed", is_open());
    libusb_close(controller);
    report("push2_open_after_close", is_open());
    libusb_exit(context);
    dlclose(system_libusb);
    g_object_unref(bed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // stdout goes to a file, which is fully buffered by default; line buffering sends each report
    // at once, even if the process is killed later.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "hold") return hold();
    if (scenario == "fork-exit" && argc > 2) return fork_exit(argv[2]);
    if (scenario == "usb") return usb();
    // Exit code 2 covers an unknown scenario and fork-exit given without a path.
    fprintf(stderr, "zem_child: unknown scenario\n");
    return 2;
}
