// The simulated controller itself, driven through plain libusb calls.
#include <gtest/gtest.h>
#include <libusb.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Sim_Controller.h"
#include "Test_Pictures.h"

// Declared so the parent's environment can be handed to the spawned child, and so the environment
// test can compare the array's address before and after a testbed is made.
extern char** environ;

using namespace std::chrono_literals;
using test_pictures::picture;

namespace {

// Bounds every wait in these tests: eventually, wait_for_frames and the event-pumping loop after
// an unplug.
constexpr auto FRAME_WAIT = 5s;

// The testbed learns that a process closed its node on its own thread, a
// moment after the close.
template <typename Condition>
bool eventually(Condition condition) {
    // The condition is tested before the deadline, so one that already holds returns true at once.
    // One that never holds returns false a little after FRAME_WAIT, after being polled about once
    // per millisecond.
    const auto deadline = std::chrono::steady_clock::now() + FRAME_WAIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Header and masked block, as a sender puts them on the wire.
std::vector<uint8_t> wire_frame(const std::vector<uint8_t>& block) {
    // Starts from the product's header bytes, then grows to header plus pixel block, 16 + 327680 =
    // 327696 bytes. The block area is then filled by mask from the caller's unmasked block.
    std::vector<uint8_t> wire(Push2_Frame::HEADER, Push2_Frame::HEADER + Push2_Frame::HEADER_BYTES);
    wire.resize(Push2_Frame::HEADER_BYTES + Push2_Frame::BLOCK_BYTES);
    Push2_Frame::mask(block.data(), wire.data() + Push2_Frame::HEADER_BYTES);
    return wire;
}

class Sim_Test : public ::testing::Test {
protected:
    // The controller id is kept so frames can be checked against the device that sent them.
    void SetUp() override {
        ASSERT_TRUE(sim.ok());
        controller = sim.add_controller();
    }

    // Runs even when a test stops early on a failed assertion, so a claimed interface and an open
    // context are released between tests.
    void TearDown() override { close(); }

    // Each test that talks to the device calls this after any sim setting it needs, such as
    // scatter-gather. It opens the first device matching the product's ids and claims interface 0.
    void open() {
        ASSERT_EQ(libusb_init(&context), 0);
        handle = libusb_open_device_with_vid_pid(context, Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    }

    // The interface is released before the handle is closed. Both pointers are reset afterwards,
    // so a second call, as when a test calls close and TearDown calls it again, does nothing to
    // freed objects.
    void close() {
        if (handle) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
            handle = nullptr;
        }
        if (context) libusb_exit(context);
        context = nullptr;
    }

    // A blocking bulk write to the display endpoint with the product's timeout. libusb takes a
    // non-const buffer, hence the cast.
    int bulk(const uint8_t* data, size_t length, int* transferred) {
        return libusb_bulk_transfer(handle, Push2_Device::DISPLAY_ENDPOINT, const_cast<uint8_t*>(data), int(length),
                                    transferred, Push2_Device::TIMEOUT_MS);
    }

    // Sends consecutive slices of bytes, one blocking request per size. Each request must succeed
    // and move its whole slice, and the sizes must add up to the whole buffer.
    void send_in_pieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& sizes) {
        size_t at = 0;
        for (size_t size : sizes) {
            int transferred = 0;
            ASSERT_EQ(bulk(bytes.data() + at, size, &transferred), 0);
            ASSERT_EQ(size_t(transferred), size);
            at += size;
        }
        ASSERT_EQ(at, bytes.size());
    }

    Sim_Controller sim;
    int controller = -1;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
};

TEST_F(Sim_Test, FramesAreReassembledWhateverTheRequestSizes) {
    open();
    const std::vector<uint8_t> a = picture(1), b = picture(2);
    std::vector<uint8_t> stream(5, 0x42);  // bytes before any header
    const std::vector<uint8_t> wa = wire_frame(a), wb = wire_frame(b);
    stream.insert(stream.end(), wa.begin(), wa.end());
    stream.insert(stream.end(), wb.begin(), wb.end());

    // The stream is 5 + 2 × 327696 = 655397 bytes and the listed pieces sum to 427717, leaving
    // 227680. The pieces split the first header after its 15th byte and carry the end of frame one
    // together with the start of frame two.
    const size_t rest = stream.size() - (1 + 19 + 7 + 100000 + 327690);
    send_in_pieces(stream, {1, 19, 7, 100000, 327690, rest});

    // Only the five leading 0x42 bytes, which precede any header, count as stray. Frame indices
    // start at 1.
    ASSERT_TRUE(sim.wait_for_frames(2, FRAME_WAIT));
    const std::vector<Sim_Frame> frames = sim.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].pixels == a);
    EXPECT_TRUE(frames[1].pixels == b);
    EXPECT_EQ(frames[0].index, 1u);
    EXPECT_EQ(frames[1].device, controller);
    const Sim_Stats stats = sim.stats();
    EXPECT_EQ(stats.stray_bytes, 5u);
    EXPECT_EQ(stats.bytes, stream.size());
    EXPECT_EQ(stats.frames, 2u);
}

TEST_F(Sim_Test, OneRequestPerTransferWithScatterGather) {
    // Set before open, so each bulk call reaches the device as a single request: one for the
    // header and one for the block.
    sim.set_scatter_gather(true);
    open();
    const std::vector<uint8_t> wire = wire_frame(picture(3));
    int transferred = 0;
    ASSERT_EQ(bulk(wire.data(), 16, &transferred), 0);
    ASSERT_EQ(bulk(wire.data() + 16, Push2_Frame::BLOCK_BYTES, &transferred), 0);

    EXPECT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_EQ(sim.stats().urbs, 2u);
}

TEST_F(Sim_Test, PixelBlockGoesAsSixteenKibPiecesByDefault) {
    open();
    const std::vector<uint8_t> wire = wire_frame(picture(3));
    int transferred = 0;
    ASSERT_EQ(bulk(wire.data(), 16, &transferred), 0);
    ASSERT_EQ(bulk(wire.data() + 16, Push2_Frame::BLOCK_BYTES, &transferred), 0);

    EXPECT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    // Without scatter-gather the 327680-byte block arrives as 327680 / 16384 = 20 requests, plus 1
    // for the header, making 21.
    EXPECT_EQ(sim.stats().urbs, 1u + Push2_Frame::BLOCK_BYTES / 16384);
}

// The test starts transferred at -1, so a case expecting -1 checks that libusb never wrote the
// count.
struct Fault_Case {
    const char* name;
    Sim_Fault fault;
    int result;
    int transferred;  // -1: libusb leaves it as it was
};

class Sim_Fault_Test : public Sim_Test, public ::testing::WithParamInterface<Fault_Case> {};

// The fault is injected after open, so it hits this 64-byte write and not the claim. The second
// write checks that the device behaves normally again.
TEST_P(Sim_Fault_Test, FaultAsLibusbReportsIt) {
    open();
    sim.inject(GetParam().fault);
    const std::vector<uint8_t> data(64, 0x11);
    int transferred = -1;

    EXPECT_EQ(bulk(data.data(), data.size(), &transferred), GetParam().result);
    EXPECT_EQ(transferred, GetParam().transferred);

    // The fault was for one request only.
    EXPECT_EQ(bulk(data.data(), data.size(), &transferred), 0);
    EXPECT_EQ(transferred, 64);
}

// A short write still reports success with 32 of the 64 bytes. A delayed write completes in full.
// Each case's name becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Faults, Sim_Fault_Test,
                         ::testing::Values(Fault_Case{"stall", Sim_Fault::Stall, LIBUSB_ERROR_PIPE, 0},
                                           Fault_Case{"submit", Sim_Fault::Submit_Fail, LIBUSB_ERROR_IO, -1},
                                           Fault_Case{"short", Sim_Fault::Short, 0, 32},
                                           Fault_Case{"delay", Sim_Fault::Delay, 0, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stall inside the first frame's block discards that frame. The following header starts a new
// frame, so only b is delivered, and the lost frame counts once under broken_frames.
TEST_F(Sim_Test, FailedRequestLosesTheFrameAndTheNextHeaderStartsAgain) {
    open();
    const std::vector<uint8_t> a = picture(4), b = picture(5);
    const std::vector<uint8_t> wa = wire_frame(a), wb = wire_frame(b);
    sim.inject(Sim_Fault::Stall, 1, 2);  // the second piece of the first pixel block
    int transferred = 0;
    ASSERT_EQ(bulk(wa.data(), 16, &transferred), 0);
    EXPECT_EQ(bulk(wa.data() + 16, Push2_Frame::BLOCK_BYTES, &transferred), LIBUSB_ERROR_PIPE);
    ASSERT_EQ(bulk(wb.data(), 16, &transferred), 0);
    ASSERT_EQ(bulk(wb.data() + 16, Push2_Frame::BLOCK_BYTES, &transferred), 0);

    ASSERT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_EQ(sim.frame_count(), 1u);
    EXPECT_TRUE(sim.last_frame()->pixels == b);
    EXPECT_EQ(sim.stats().broken_frames, 1u);
    EXPECT_EQ(sim.stats().stalls, 1u);
}

// Both handles come from the same context. The second is refused with BUSY while the first holds
// the claim and succeeds once it is released. It is then closed without releasing, which must
// still free the claim.
TEST_F(Sim_Test, SecondHandleCannotClaimAClaimedInterface) {
    open();
    libusb_device_handle* second =
        libusb_open_device_with_vid_pid(context, Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(libusb_claim_interface(second, 0), LIBUSB_ERROR_BUSY);
    libusb_release_interface(handle, 0);
    EXPECT_EQ(libusb_claim_interface(second, 0), 0);
    EXPECT_TRUE(sim.claimed());
    libusb_close(second);
    EXPECT_TRUE(eventually([&] { return !sim.claimed(); })) << "closing the node releases its claim";
}

// After the unplug, the still-open handle gets NO_DEVICE. A fresh context made after close no
// longer finds the ids at all.
TEST_F(Sim_Test, UnpluggedControllerIsGone) {
    open();
    sim.unplug();
    const std::vector<uint8_t> data(16, 0);
    int transferred = 0;
    EXPECT_EQ(bulk(data.data(), data.size(), &transferred), LIBUSB_ERROR_NO_DEVICE);
    close();

    ASSERT_EQ(libusb_init(&context), 0);
    EXPECT_EQ(libusb_open_device_with_vid_pid(context, Push2_Device::VENDOR_ID, Push2_Device::PRODUCT_ID), nullptr);
}

// The device's status, the cheapest request that reaches it: answered while
// it is plugged in, "no device" on the handle once it is pulled, even with
// another controller on the bus.
TEST_F(Sim_Test, StatusRequestReachesTheDeviceUntilItIsPulled) {
    // The status buffer is prefilled with 0xFF, so reading back two zero bytes proves the device
    // wrote them.
    open();
    uint8_t status[2] = {0xFF, 0xFF};
    const uint8_t type = LIBUSB_ENDPOINT_IN | LIBUSB_REQUEST_TYPE_STANDARD | LIBUSB_RECIPIENT_DEVICE;
    EXPECT_EQ(libusb_control_transfer(handle, type, LIBUSB_REQUEST_GET_STATUS, 0, 0, status, 2, 1000), 2);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    EXPECT_EQ(libusb_control_transfer(handle, type, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x0300, 0, status, 2, 1000),
              LIBUSB_ERROR_PIPE)
        << "a request the device does not know stalls";
    // Control requests go to the default pipe, so they leave the display endpoint's request count
    // at zero.
    EXPECT_EQ(sim.stats().urbs, 0u) << "nothing reached the display endpoint";

    // Plugging in another controller checks that the old handle stays bound to the pulled device
    // rather than reaching the new one.
    sim.unplug();
    sim.add_controller();
    EXPECT_EQ(libusb_control_transfer(handle, type, LIBUSB_REQUEST_GET_STATUS, 0, 0, status, 2, 1000),
              LIBUSB_ERROR_NO_DEVICE);
}

// Stores the completion status in the int given as user_data. libusb transfer statuses are never
// negative, so the -1 the test starts with means the transfer has not completed.
void LIBUSB_CALL note_status(libusb_transfer* transfer) {
    *static_cast<int*>(transfer->user_data) = transfer->status;
}

TEST_F(Sim_Test, RequestsPendingAtUnplugEndWithNoDevice) {
    open();
    sim.inject(Sim_Fault::Timeout);  // the header stays pending, the pixel block's pieces queue behind it
    const std::vector<uint8_t> wire = wire_frame(picture(6));
    const int lengths[] = {int(Push2_Frame::HEADER_BYTES), int(Push2_Frame::BLOCK_BYTES)};
    int statuses[] = {-1, -1};
    libusb_transfer* transfers[2];
    for (int i = 0; i < 2; ++i) {
        transfers[i] = libusb_alloc_transfer(0);
        // No timeout of their own: only the unplug can end them.
        libusb_fill_bulk_transfer(transfers[i], handle, Push2_Device::DISPLAY_ENDPOINT,
                                  const_cast<uint8_t*>(wire.data()) + (i ? lengths[0] : 0), lengths[i], note_status,
                                  &statuses[i], 0);
        // Both transfers are in flight before the unplug: the header held by the timeout fault,
        // and the block behind it.
        ASSERT_EQ(libusb_submit_transfer(transfers[i]), 0);
    }

    sim.unplug();
    // Asynchronous callbacks only run while events are handled. The loop pumps events in 10 ms
    // rounds until both statuses are set or FRAME_WAIT passes.
    const auto deadline = std::chrono::steady_clock::now() + FRAME_WAIT;
    while ((statuses[0] < 0 || statuses[1] < 0) && std::chrono::steady_clock::now() < deadline) {
        timeval round{0, 10000};
        libusb_handle_events_timeout_completed(context, &round, nullptr);
    }

    EXPECT_EQ(statuses[0], LIBUSB_TRANSFER_NO_DEVICE);
    EXPECT_EQ(statuses[1], LIBUSB_TRANSFER_NO_DEVICE);
    EXPECT_EQ(sim.frame_count(), 0u);
    EXPECT_EQ(libusb_submit_transfer(transfers[0]), LIBUSB_ERROR_NO_DEVICE) << "nothing more is taken";
    // Freed only after both callbacks ran or the wait ended.
    for (libusb_transfer* transfer : transfers) libusb_free_transfer(transfer);
}

TEST_F(Sim_Test, KeepsTheNewestFramesAndRawBytesOnRequest) {
    // keep 2 retains only the two newest frames, and keep_raw also stores each frame's wire bytes.
    // After three frames, indices 2 and 3 remain, and the newest raw copy equals header plus
    // masked block.
    sim.set_keep(2);
    sim.set_keep_raw(true);
    open();
    for (unsigned seed = 1; seed <= 3; ++seed) send_in_pieces(wire_frame(picture(seed)), {16, Push2_Frame::BLOCK_BYTES});

    ASSERT_TRUE(sim.wait_for_frames(3, FRAME_WAIT));
    const std::vector<Sim_Frame> frames = sim.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].index, 2u);
    EXPECT_EQ(frames[1].index, 3u);
    EXPECT_TRUE(frames[1].raw == wire_frame(picture(3)));
}

TEST_F(Sim_Test, WritesEveryFrameAsPng) {
    const std::string dir = sim.root_dir() + "/png";
    // Set before any frame is sent. Files are named by frame index, six digits wide, starting at
    // 000001.
    ASSERT_TRUE(sim.set_png_dir(dir));
    open();
    std::vector<uint8_t> pic = test_pictures::black();
    // One pixel, at x 10 and y 20, is given the value this test treats as red. Every other pixel
    // stays black.
    test_pictures::set_pixel(pic, 10, 20, 0x001F);  // red
    send_in_pieces(wire_frame(pic), {16, Push2_Frame::BLOCK_BYTES});
    send_in_pieces(wire_frame(pic), {16, Push2_Frame::BLOCK_BYTES});
    ASSERT_TRUE(sim.wait_for_frames(2, FRAME_WAIT));

    for (const char* name : {"/frame-000001.png", "/frame-000002.png"}) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + name).c_str())) << name;
        image.format = PNG_FORMAT_RGB;
        // With the RGB format this is width × height × 3 = 960 × 160 × 3 = 460800 bytes.
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(image.width, 960u);
        EXPECT_EQ(image.height, 160u);
        // Row-major offset: (20 × 960 + 10) × 3 = 57630. Adding 3 moves to the red byte of the
        // pixel at x 11.
        const size_t red = (20 * 960 + 10) * 3;
        EXPECT_EQ(rgb[red], 255);
        EXPECT_EQ(rgb[red + 1], 0);
        EXPECT_EQ(rgb[red + 3], 0) << "its neighbour is black";
    }
}

TEST_F(Sim_Test, AnotherProcessSendsToTheSameBus) {
    // The child gets seed 42 and the parent's environment, so it reaches the same simulated bus.
    char* argv[] = {const_cast<char*>(USB_CHILD_PATH), const_cast<char*>("42"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, USB_CHILD_PATH, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // The child must have exited normally with status 0, which it returns only when its link
    // reported no errors.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_TRUE(sim.last_frame()->pixels == picture(42));
    EXPECT_TRUE(eventually([&] { return !sim.claimed(); })) << "the child's exit released the interface";
}

// A new testbed's worker thread reads the environment while the testbed
// sets UMOCKDEV_DIR. Each testbed of a process that called
// ensure_preloaded, first or after another ended, is made without moving
// the environment's array, which the thread may be reading.
TEST(Sim_Environment, TestbedsAreMadeWithoutMovingTheEnvironmentsArray) {
    char* argv[] = {nullptr};
    // Two rounds: the first testbed, then one made after the previous Sim_Controller was destroyed
    // at the end of its iteration.
    for (int testbed = 0; testbed < 2; ++testbed) {
        ASSERT_TRUE(Sim_Controller::ensure_preloaded(argv));
        char** const before = environ;
        Sim_Controller sim;
        // A changed environ pointer would mean the environment's array was reallocated while the
        // worker thread could be reading it.
        EXPECT_EQ(environ, before) << "testbed " << testbed;
        const char* dir = std::getenv("UMOCKDEV_DIR");
        ASSERT_NE(dir, nullptr);
        // The variable seen through getenv must name this testbed's root directory.
        EXPECT_EQ(dir, sim.root_dir());
    }
}

}  // namespace
