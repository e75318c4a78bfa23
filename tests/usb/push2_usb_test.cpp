// The controller link against the simulated controller, through the real libusb.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Recording_Output.h"
#include "Sim_Controller.h"
#include "Test_Master.h"
#include "Test_Pictures.h"
#include "link/push2_usb.h"

using namespace std::chrono_literals;
using test_pictures::black;
using test_pictures::picture;
using test_pictures::set_pixel;
using Lines = std::vector<std::string>;

namespace {

constexpr auto FRAME_WAIT = 5s;

// libusb keeps its record of a transfer's requests until the transfer
// completes. A transfer that the close of its handle strands never does, so
// that record, allocated while this lives, is never freed: by design.
class Stranded_Requests {
public:
#if defined(__SANITIZE_ADDRESS__)
    Stranded_Requests() { __lsan_disable(); }
    ~Stranded_Requests() { __lsan_enable(); }
#endif
};

class Push2_USB_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ok());
        link->set_master(&master, &out);
    }

    // The bus the link is meant for: one controller of class 0.
    void open_controller() {
        sim.add_controller();
        ASSERT_TRUE(link->open(false));
        out.clear();
    }

    Lines errors() const { return out.at("err"); }

    // Declared first, so it outlives the link that talks to it.
    Sim_Controller sim;
    Recording_Output out;
    Test_Master master;
    std::unique_ptr<Push2_USB> link = std::make_unique<Push2_USB>(&out);
};

// --- Finding the controller -------------------------------------------------

TEST_F(Push2_USB_Test, WalkPassesOverOtherDevicesAndControllersOfAnotherClass) {
    sim.add_device(0x1234, 0x5678);
    const int misc = sim.add_controller(0xEF);
    const int push2 = sim.add_controller(0);

    EXPECT_TRUE(link->open(false));

    EXPECT_TRUE(sim.claimed(push2));
    EXPECT_FALSE(sim.claimed(misc));
    EXPECT_EQ(errors(), Lines{});
}

TEST_F(Push2_USB_Test, BusyControllerIsPassedOverForTheNextOne) {
    const int a = sim.add_controller();
    const int b = sim.add_controller();
    // The walk follows libusb's list order: find out which one comes first.
    ASSERT_TRUE(link->open(false));
    const int first = sim.claimed(a) ? a : b;
    const int second = first == a ? b : a;
    ASSERT_TRUE(link->close());
    out.clear();
    sim.set_claim_busy(true, first);

    EXPECT_TRUE(link->open(false));

    EXPECT_TRUE(sim.claimed(second));
    EXPECT_FALSE(sim.claimed(first));
    EXPECT_EQ(errors(), Lines{"Cannot claim interface on Push2 - it may be in use by another application - -6: "
                              "LIBUSB_ERROR_BUSY"});
}

TEST_F(Push2_USB_Test, NoControllerToTake) {
    struct Bus {
        const char* name;
        std::vector<uint8_t> controller_classes;
        bool other_device;
        bool busy;
        Lines expected;
    };
    const std::string busy_line =
        "Cannot claim interface on Push2 - it may be in use by another application - -6: LIBUSB_ERROR_BUSY";
    const Bus buses[] = {
        {"empty bus", {}, false, false, {"Cannot find Push2"}},
        {"other device only", {}, true, false, {"Cannot find Push2"}},
        {"controller of class 0xEF only", {0xEF}, false, false, {"Cannot find Push2"}},
        {"busy controller", {0}, false, true, {busy_line}},
    };
    for (const Bus& bus : buses) {
        SCOPED_TRACE(bus.name);
        Sim_Controller bus_sim;
        if (bus.other_device) bus_sim.add_device(0x1234, 0x5678);
        for (uint8_t device_class : bus.controller_classes) bus_sim.add_controller(device_class);
        bus_sim.set_claim_busy(bus.busy);
        Recording_Output bus_out;
        auto bus_link = std::make_unique<Push2_USB>(&bus_out);

        EXPECT_FALSE(bus_link->open(false));

        EXPECT_EQ(bus_out.at("err"), bus.expected);
        // A failed open leaves nothing open and nothing to close.
        EXPECT_FALSE(bus_link->close());
        bus_link->refresh_display(nullptr);
        EXPECT_EQ(bus_sim.stats().urbs, 0u);
    }
}

TEST_F(Push2_USB_Test, OpenSucceedsAgainAfterAFailedOpen) {
    EXPECT_FALSE(link->open(false));
    sim.add_controller();

    EXPECT_TRUE(link->open(false));
    EXPECT_TRUE(sim.claimed());
}

TEST_F(Push2_USB_Test, OpenWhileOpenKeepsTheHandle) {
    open_controller();
    EXPECT_TRUE(link->open(false));
    EXPECT_EQ(errors(), Lines{});
    EXPECT_EQ(sim.stats().claims, 1u);
    EXPECT_TRUE(link->close());
    EXPECT_FALSE(sim.claimed());
}

// The open of a link that holds the controller asks the controller's status
// first. A controller that leaves the request unanswered is taken as still
// there once the short wait for its answer is over: each open returns, the
// handle stays, and the display goes on. The wait is that short bound, not
// the second a display transfer may take.
TEST_F(Push2_USB_Test, OpenOfAControllerThatDoesNotAnswerItsStatusKeepsItAfterAShortWait) {
    constexpr int OPENS = 5;
    open_controller();
    sim.set_control_unanswered(true);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < OPENS; ++i) EXPECT_TRUE(link->open(false));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_GE(elapsed, OPENS * std::chrono::milliseconds(Push2_Device::STATUS_TIMEOUT_MS)) << "each open asked";
    // Generous for a loaded machine: a wait of the transfer timeout would take twice this.
    EXPECT_LT(elapsed, OPENS * std::chrono::milliseconds(Push2_Device::TIMEOUT_MS) / 2);
    EXPECT_EQ(errors(), Lines{});
    EXPECT_EQ(sim.stats().claims, 1u) << "the handle is kept";
    EXPECT_TRUE(sim.claimed());
    const std::vector<uint8_t> pic = picture(2);
    const uint64_t before = sim.frame_count();
    link->refresh_display(pic.data());
    ASSERT_TRUE(sim.wait_for_frames(before + 1, FRAME_WAIT));
    EXPECT_TRUE(sim.last_frame()->pixels == pic);
}

TEST_F(Push2_USB_Test, ListDevicesNamesEveryDeviceAndOpensControllersOfAnyClass) {
    sim.add_device(0x1234, 0x5678, 9);
    sim.add_controller(0xEF);
    sim.add_controller(0);

    EXPECT_TRUE(link->list_devices(false));

    Lines debug = out.at("debug");
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug[0], "Num devices: 3");
    std::sort(debug.begin() + 1, debug.end());
    EXPECT_EQ(Lines(debug.begin() + 1, debug.end()),
              (Lines{"*Device: 6503-10626-0", "*Device: 6503-10626-239", "Device: 22136-4660-9",
                     "list_devices: Opened ok", "list_devices: Opened ok"}));
    EXPECT_EQ(errors(), Lines{});
}

TEST_F(Push2_USB_Test, ListDevicesOnABusWithoutController) {
    sim.add_device(0x1234, 0x5678);
    EXPECT_FALSE(link->list_devices(true));
    EXPECT_EQ(out.at("debug"), (Lines{"Num devices: 1", "Device: 22136-4660-0"}));
}

TEST_F(Push2_USB_Test, DumpTellsWhetherTheDisplayIsOpen) {
    sim.add_controller();
    link->dump();
    ASSERT_TRUE(link->open(false));
    link->dump();
    link->close();
    link->dump();
    EXPECT_EQ(out.at("info"),
              (Lines{"usb_is_open: 0, shared_open: 0", "Checking for custom libusb", "usb_is_open: 1, shared_open: 0",
                     "usb_is_open: 0, shared_open: 0"}));
    EXPECT_FALSE(link->is_custom());
    EXPECT_FALSE(link->open(true));
}

// --- Frames on the wire -----------------------------------------------------

struct Send_Mode {
    const char* name;
    long async;
    bool scatter_gather;
};

class Push2_USB_Frames : public Push2_USB_Test, public ::testing::WithParamInterface<Send_Mode> {
protected:
    void SetUp() override {
        Push2_USB_Test::SetUp();
        sim.set_keep_raw(true);
        sim.set_scatter_gather(GetParam().scatter_gather);
        master.async = GetParam().async;
        open_controller();
    }

    // Sends one frame and returns it as the controller received it.
    Sim_Frame send(const uint8_t* buf) {
        const uint64_t before = sim.frame_count();
        link->refresh_display(buf);
        EXPECT_TRUE(sim.wait_for_frames(before + 1, FRAME_WAIT));
        return sim.last_frame().value_or(Sim_Frame{});
    }
};

TEST_P(Push2_USB_Frames, PictureArrivesUnchangedAfterUnmasking) {
    std::vector<uint8_t> pic = picture(1);
    set_pixel(pic, 0, 0, 0xFFFF);    // white
    set_pixel(pic, 1, 0, 0xFFFF);
    set_pixel(pic, 2, 0, 0x001F);    // red
    set_pixel(pic, 3, 0, 0x07E0);    // green
    set_pixel(pic, 4, 0, 0xF800);    // blue

    const Sim_Frame frame = send(pic.data());

    EXPECT_TRUE(frame.pixels == pic);
    ASSERT_EQ(frame.raw.size(), 16u + Push2_Frame::BLOCK_BYTES);
    EXPECT_EQ(std::memcmp(frame.raw.data(), Push2_Frame::HEADER, Push2_Frame::HEADER_BYTES), 0)
        << "the header goes out unmasked";
    const uint8_t white_pair[4] = {0x18, 0x0C, 0x18, 0x00};
    EXPECT_EQ(std::memcmp(frame.raw.data() + 16, white_pair, 4), 0);
    EXPECT_EQ(frame.colour(0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(frame.colour(2, 0), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(frame.colour(3, 0), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_EQ(frame.colour(4, 0), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(errors(), Lines{});
}

TEST_P(Push2_USB_Frames, BlackFrameIsTheMaskPatternFillerIncluded) {
    const std::vector<uint8_t> pic = black();

    const Sim_Frame frame = send(pic.data());

    ASSERT_EQ(frame.raw.size(), 16u + Push2_Frame::BLOCK_BYTES);
    EXPECT_EQ(std::memcmp(frame.raw.data(), Push2_Frame::HEADER, Push2_Frame::HEADER_BYTES), 0);
    const uint8_t pattern[4] = {0xE7, 0xF3, 0xE7, 0xFF};
    size_t wrong = 0;
    for (size_t i = 0; i < Push2_Frame::BLOCK_BYTES; ++i) wrong += frame.raw[16 + i] != pattern[i % 4];
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(frame.filler_clean());
}

TEST_P(Push2_USB_Frames, NullBufferSendsTheBanner) {
    const std::vector<uint8_t> banner = picture(7);
    std::memcpy(link->banner_buf(), banner.data(), banner.size());

    const Sim_Frame frame = send(nullptr);

    EXPECT_TRUE(frame.pixels == banner);
}

TEST_P(Push2_USB_Frames, FramesFollowEachOtherWhole) {
    const std::vector<uint8_t> a = picture(2), b = picture(3), c = picture(4);
    link->refresh_display(a.data());
    link->refresh_display(b.data());
    link->refresh_display(c.data());
    ASSERT_TRUE(sim.wait_for_frames(3, FRAME_WAIT));

    const std::vector<Sim_Frame> frames = sim.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].pixels == a);
    EXPECT_TRUE(frames[1].pixels == b);
    EXPECT_TRUE(frames[2].pixels == c);
    EXPECT_EQ(sim.stats().stray_bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Push2_USB_Frames,
                         ::testing::Values(Send_Mode{"sync_pieces", 0, false}, Send_Mode{"sync_whole", 0, true},
                                           Send_Mode{"async_pieces", 1, false},
                                           Send_Mode{"async_whole", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Push2_USB_Test, RenderLogLinesOnlyWhileTheMasterAsksForThem) {
    open_controller();
    const std::vector<uint8_t> pic = picture(5);
    link->refresh_display(pic.data());
    EXPECT_EQ(out.at("trace"), Lines{});

    master.log_render = 1;
    link->refresh_display(pic.data());
    link->refresh_display(nullptr);

    const Lines trace = out.at("trace");
    ASSERT_EQ(trace.size(), 4u);
    char screen[64];
    std::snprintf(screen, sizeof screen, "usb: show screen: %p", static_cast<const void*>(pic.data()));
    EXPECT_EQ(trace[0], screen);
    EXPECT_TRUE(std::regex_match(trace[1], std::regex("USB send: [0-9]+ms"))) << trace[1];
    EXPECT_EQ(trace[2], "usb: show banner");
    EXPECT_TRUE(std::regex_match(trace[3], std::regex("USB send: [0-9]+ms"))) << trace[3];
}

TEST_F(Push2_USB_Test, WithoutMasterTheLinkSendsSynchronouslyAndQuietly) {
    sim.add_controller();
    master.async = 1;
    master.log_render = 1;
    link->set_master(nullptr, &out);
    ASSERT_TRUE(link->open(false));
    out.clear();

    link->refresh_display(nullptr);

    EXPECT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_EQ(out.at("trace"), Lines{});
    EXPECT_EQ(errors(), Lines{});
}

TEST_F(Push2_USB_Test, WithoutOutputTheLinkStillWorks) {
    sim.add_controller();
    link->set_master(&master, nullptr);
    EXPECT_FALSE(link->close());
    ASSERT_TRUE(link->open(false));
    link->refresh_display(nullptr);
    EXPECT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_TRUE(link->close());
    EXPECT_EQ(out.at("debug"), Lines{});
}

// --- Send failures ------------------------------------------------------------

// Runs of failing refreshes; between two runs either one frame goes through
// or the link is closed and opened again.
struct Failure_Runs {
    const char* name;
    long async;
    Sim_Fault fault;
    bool reopen_between;
    std::vector<int> runs;  // failing refreshes in each run
    const char* line;
    size_t lines;
};

class Push2_USB_Failure_Runs : public Push2_USB_Test, public ::testing::WithParamInterface<Failure_Runs> {};

TEST_P(Push2_USB_Failure_Runs, FirstFailureOfEachRunIsLoggedThenEveryThousandth) {
    const Failure_Runs& c = GetParam();
    master.async = c.async;
    sim.set_scatter_gather(true);  // one request per transfer keeps long runs quick
    open_controller();
    for (size_t run = 0; run < c.runs.size(); ++run) {
        if (run > 0 && c.reopen_between) {
            ASSERT_TRUE(link->close());
            ASSERT_TRUE(link->open(false));
        } else if (run > 0) {
            sim.clear_faults();
            link->refresh_display(nullptr);
        }
        sim.inject(c.fault, -1);
        for (int i = 0; i < c.runs[run]; ++i) link->refresh_display(nullptr);
    }
    EXPECT_TRUE(link->close());

    EXPECT_EQ(errors(), Lines(c.lines, c.line));
}

// Synchronous refreshes fail once each (the header), asynchronous ones twice
// (header and pixel block, both stalled).
const char* const SYNC_LINE = "Cannot send data to Push2: -1: LIBUSB_ERROR_IO";
const char* const ASYNC_LINE = "async_callback: Error code: 4: LIBUSB_TRANSFER_STALL";

INSTANTIATE_TEST_SUITE_P(
    Logs, Push2_USB_Failure_Runs,
    ::testing::Values(
        Failure_Runs{"sync_frame_between_runs", 0, Sim_Fault::Submit_Fail, false, {3, 3}, SYNC_LINE, 2},
        Failure_Runs{"sync_new_handle_between_runs", 0, Sim_Fault::Submit_Fail, true, {3, 3}, SYNC_LINE, 2},
        Failure_Runs{"sync_thousand_and_one", 0, Sim_Fault::Submit_Fail, false, {1001}, SYNC_LINE, 2},
        Failure_Runs{"sync_one_run_of_a_thousand", 0, Sim_Fault::Submit_Fail, false, {1000}, SYNC_LINE, 1},
        Failure_Runs{"async_frame_between_runs", 1, Sim_Fault::Stall, false, {3, 3}, ASYNC_LINE, 2},
        Failure_Runs{"async_thousand_and_two", 1, Sim_Fault::Stall, false, {501}, ASYNC_LINE, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct Header_Fault {
    const char* name;
    Sim_Fault fault;
    const char* error;
    uint64_t bytes;  // what the controller accepted of the header
};

class Push2_USB_Header_Fault : public Push2_USB_Test, public ::testing::WithParamInterface<Header_Fault> {};

TEST_P(Push2_USB_Header_Fault, FailedHeaderSendsNoData) {
    open_controller();
    sim.inject(GetParam().fault);

    link->refresh_display(nullptr);

    EXPECT_EQ(errors(), Lines{GetParam().error});
    EXPECT_EQ(sim.stats().urbs, 1u) << "only the header was submitted";
    EXPECT_EQ(sim.stats().bytes, GetParam().bytes);
    EXPECT_EQ(sim.frame_count(), 0u);

    // The next refresh goes through whole.
    link->refresh_display(nullptr);
    EXPECT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_EQ(errors().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Push2_USB_Header_Fault,
    ::testing::Values(Header_Fault{"stall", Sim_Fault::Stall, "Cannot send data to Push2: -9: LIBUSB_ERROR_PIPE", 0},
                      Header_Fault{"submit", Sim_Fault::Submit_Fail, "Cannot send data to Push2: -1: LIBUSB_ERROR_IO", 0},
                      Header_Fault{"short", Sim_Fault::Short,
                                   "Cannot send data to Push2: 0: LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED", 8},
                      Header_Fault{"timeout", Sim_Fault::Timeout,
                                   "Cannot send data to Push2: -7: LIBUSB_ERROR_TIMEOUT", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Push2_USB_Test, ShortDataTransferCountsAsAFailure) {
    open_controller();
    sim.inject(Sim_Fault::Short, 1, 1);  // the first piece of the pixel block

    link->refresh_display(nullptr);

    EXPECT_EQ(errors(), Lines{"Cannot send data to Push2: 0: LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED"});
    EXPECT_EQ(sim.frame_count(), 0u);
    EXPECT_EQ(sim.stats().broken_frames, 1u);
}

TEST_F(Push2_USB_Test, ClosingAControllerThatDisappearedUnnoticed) {
    open_controller();
    sim.unplug();

    EXPECT_TRUE(link->close());

    EXPECT_EQ(errors(), Lines{"Error releasing Push2 display: -4: LIBUSB_ERROR_NO_DEVICE"});
    EXPECT_FALSE(link->open(false));
}

// --- A lost controller ----------------------------------------------------------

const char* const LOST_LINE = "Lost Push2 - it may have been unplugged - -4: LIBUSB_ERROR_NO_DEVICE";
// The longest the link ever waits for its transfers (twice their timeout).
constexpr auto SETTLE_GUARD = 2s;

struct Loss {
    const char* name;
    long async;
    bool in_flight;  // the pixel block is still pending when the controller goes
};

class Push2_USB_Loss : public Push2_USB_Test, public ::testing::WithParamInterface<Loss> {};

TEST_P(Push2_USB_Loss, LinkLetsGoOfALostControllerAndTakesItAgainWhenItIsBack) {
    master.async = GetParam().async;
    open_controller();
    if (GetParam().in_flight) sim.inject(Sim_Fault::Timeout, -1, 1);
    link->refresh_display(picture(1).data());
    const auto unplugged = std::chrono::steady_clock::now();
    sim.unplug();

    for (unsigned seed = 2; seed <= 4; ++seed) link->refresh_display(picture(seed).data());
    EXPECT_FALSE(link->is_open());
    EXPECT_FALSE(link->close()) << "the lost controller was let go already";

    EXPECT_EQ(errors(), Lines{LOST_LINE});
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, SETTLE_GUARD) << "a gone controller was waited for";
    EXPECT_FALSE(link->open(false)) << "not back yet";
    EXPECT_EQ(errors(), (Lines{LOST_LINE, "Cannot find Push2"}));

    const int back = sim.add_controller();
    ASSERT_TRUE(link->open(false));
    EXPECT_TRUE(sim.claimed(back));
    const std::vector<uint8_t> pic = picture(5);
    const uint64_t before = sim.frame_count();
    link->refresh_display(pic.data());
    ASSERT_TRUE(sim.wait_for_frames(before + 1, FRAME_WAIT));
    EXPECT_EQ(sim.last_frame()->device, back);
    EXPECT_TRUE(sim.last_frame()->pixels == pic);
    EXPECT_TRUE(link->close());
    EXPECT_EQ(errors().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Push2_USB_Loss,
                         ::testing::Values(Loss{"sync", 0, false}, Loss{"async", 1, false},
                                           Loss{"async_frame_in_flight", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Asynchronous transfers ---------------------------------------------------

TEST_F(Push2_USB_Test, AsyncRefreshWaitsForThePreviousFrameBeforeReusingItsBuffer) {
    master.async = 1;
    open_controller();
    // The device reads each request of the first pixel block only when the
    // delay is over, from the link's buffer as it is then.
    sim.set_delay(100ms);
    sim.inject(Sim_Fault::Delay, -1, 1);
    const std::vector<uint8_t> a = picture(11), b = picture(12);

    link->refresh_display(a.data());
    sim.clear_faults();
    link->refresh_display(b.data());
    EXPECT_TRUE(link->close());

    const std::vector<Sim_Frame> frames = sim.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].pixels == a) << "the first frame's buffer changed while it was in flight";
    EXPECT_TRUE(frames[1].pixels == b);
    EXPECT_EQ(errors(), Lines{});
}

TEST_F(Push2_USB_Test, CloseCancelsTransfersInFlight) {
    master.async = 1;
    open_controller();
    sim.inject(Sim_Fault::Timeout, -1, 1);  // the pixel block never completes

    link->refresh_display(nullptr);
    EXPECT_TRUE(link->close());

    EXPECT_GT(sim.stats().discarded, 0u);
    EXPECT_FALSE(sim.claimed());
    EXPECT_EQ(errors(), Lines{}) << "cancelling is the link's own doing";
    EXPECT_EQ(sim.frame_count(), 0u);
}

TEST_F(Push2_USB_Test, TimedOutAsyncTransferIsReportedAtTheNextRefresh) {
    master.async = 1;
    open_controller();
    sim.inject(Sim_Fault::Timeout, 1, 1);  // the first request of the pixel block

    link->refresh_display(nullptr);
    link->refresh_display(nullptr);

    EXPECT_EQ(errors(), Lines{"async_callback: Error code: 2: LIBUSB_TRANSFER_TIMED_OUT"});
    EXPECT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
}

TEST_F(Push2_USB_Test, TransfersThatOutlastTheCloseGuardLeaveNothingBehind) {
    master.async = 1;
    open_controller();
    sim.inject(Sim_Fault::Timeout, 1, 1);  // the pixel block stays pending until cancelled
    {
        const Stranded_Requests stranded;
        link->refresh_display(nullptr);
    }
    // While another thread holds libusb's event handling, no transfer of the
    // link completes, not even a cancelled one.
    const std::string guard_line = "close: transfers still in flight after 2000 ms";
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        libusb_lock_events(nullptr);
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + 2 * SETTLE_GUARD;
        while (out.count("err", guard_line) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        libusb_unlock_events(nullptr);
    });
    while (!holding.load()) std::this_thread::yield();

    EXPECT_TRUE(link->close());
    holder.join();
    EXPECT_EQ(errors(), Lines{guard_line});

    // Opened again, the link waits for none of the earlier transfers.
    out.clear();
    ASSERT_TRUE(link->open(false));
    const std::vector<uint8_t> pic = picture(8);
    link->refresh_display(pic.data());
    ASSERT_TRUE(sim.wait_for_frames(1, FRAME_WAIT));
    EXPECT_TRUE(sim.last_frame()->pixels == pic);
    EXPECT_TRUE(link->close());
    EXPECT_EQ(errors(), Lines{});
}

// --- Closing ----------------------------------------------------------------

TEST_F(Push2_USB_Test, AfterCloseNothingIsSent) {
    open_controller();
    link->refresh_display(nullptr);
    const uint64_t urbs = sim.stats().urbs;

    EXPECT_TRUE(link->close());
    EXPECT_FALSE(sim.claimed());
    link->refresh_display(nullptr);
    link->refresh_display(nullptr);

    EXPECT_EQ(sim.stats().urbs, urbs);
    EXPECT_FALSE(link->close()) << "two closes never release twice";
    EXPECT_EQ(errors(), Lines{});

    // Open again and frames flow again.
    ASSERT_TRUE(link->open(false));
    link->refresh_display(nullptr);
    EXPECT_TRUE(sim.wait_for_frames(2, FRAME_WAIT));
}

TEST_F(Push2_USB_Test, TwoClosesAtOnceReleaseOnce) {
    open_controller();
    std::atomic<int> closed{0};
    std::thread other([&] { closed += link->close(); });
    closed += link->close();
    other.join();

    EXPECT_EQ(closed.load(), 1);
    EXPECT_FALSE(sim.claimed());
    EXPECT_EQ(errors(), Lines{});
}

TEST_F(Push2_USB_Test, CloseWithNothingOpen) {
    EXPECT_FALSE(link->close());
    sim.add_controller();
    EXPECT_FALSE(link->close());
    EXPECT_FALSE(sim.claimed());
}

// The lines a user reads with debug on as the link opens and closes the
// controller itself, step by step on one link.
TEST_F(Push2_USB_Test, OpenAndCloseLogTheirLines) {
    struct Step {
        const char* what;
        std::function<void()> act;
        Lines debug;
    };
    const Step steps[] = {
        {"a close before any controller", [&] { link->close(); }, {}},
        {"an open that takes the controller",
         [&] {
             sim.add_controller();
             link->open(false);
         },
         {"open: custom: 0, use: 0"}},
        // The number is the device's address on its bus.
        {"a close", [&] { link->close(); }, {"Releasing display: 2", "Closed"}},
        {"a close with nothing open", [&] { link->close(); }, {}},
        {"an open again", [&] { link->open(false); }, {"open: custom: 0, use: 0"}},
        {"two closes at once",
         [&] {
             std::thread other([&] { link->close(); });
             link->close();
             other.join();
         },
         {"Releasing display: 2", "Closed"}},
    };
    for (const Step& s : steps) {
        out.clear();
        s.act();
        EXPECT_EQ(out.at("debug"), s.debug) << s.what;
        EXPECT_EQ(errors(), Lines{}) << s.what;
    }
}

// --- Threads ------------------------------------------------------------------

class Push2_USB_Threads : public Push2_USB_Test, public ::testing::WithParamInterface<long> {};

TEST_P(Push2_USB_Threads, RefreshLoopAgainstOpenCloseLoop) {
    sim.add_controller();
    master.async = GetParam();
    std::atomic<bool> done{false};
    std::atomic<int> failed_opens{0};
    const std::vector<uint8_t> pic = picture(9);

    // Refreshes come from a clock, with a pause between them: the link's
    // mutex is not fair, and a thread that takes it again at once could keep
    // the opens and closes out for as long as it runs.
    std::thread refresher([&] {
        while (!done.load()) {
            link->refresh_display(pic.data());
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 25; ++i) {
        if (!link->open(false)) ++failed_opens;
        std::this_thread::sleep_for(2ms);
        link->close();
    }
    done = true;
    refresher.join();

    EXPECT_EQ(failed_opens.load(), 0);
    EXPECT_FALSE(sim.claimed());
    for (const Sim_Frame& frame : sim.frames()) EXPECT_TRUE(frame.pixels == pic);
}

INSTANTIATE_TEST_SUITE_P(Modes, Push2_USB_Threads, ::testing::Values(0L, 1L),
                         [](const auto& info) { return info.param ? "async" : "sync"; });

}  // namespace
