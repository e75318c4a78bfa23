// open, refresh_display and close of a link whose library is accepted: the
// display shared through the library while the display process holds the
// controller, the device taken directly otherwise.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "Binding_Test.h"

namespace {

constexpr int K = Record_Value::UNCHANGED;
const std::string IS_OPEN = "is_push2_open()";

std::vector<uint8_t> masked(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out(block.size());
    for (size_t i = 0; i < block.size(); ++i) out[i] = block[i] ^ Push2_Frame::XOR_MASK[i % 4];
    return out;
}

std::vector<uint8_t> test_picture(unsigned seed) {
    std::vector<uint8_t> block(Push2_Frame::BLOCK_BYTES, 0);
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y)
        for (int x = 0; x < Push2_Frame::WIDTH; ++x) {
            const uint16_t v = uint16_t(x * 37u + y * 1031u + seed * 7919u);
            block[Push2_Frame::offset(x, y)] = uint8_t(v);
            block[Push2_Frame::offset(x, y) + 1] = uint8_t(v >> 8);
        }
    return block;
}

class Shared_Path : public Binding_Test {
protected:
    // An accepted link under a live master whose display process holds the
    // controller, opened: shared.
    Push2_USB& shared_link() {
        master.live_master = true;
        fake_zem::set_push2_open({1});
        Push2_USB& l = accepted_link();
        EXPECT_TRUE(l.open(false));
        fake_zem::take();
        out.clear();
        return l;
    }
    // A fresh accepted link, not yet opened, under a master that is the
    // live master or not, beside a display process that holds the
    // controller (1) or not (0).
    Push2_USB& fresh_link(bool live_master, int push2_open) {
        fake_zem::reset();
        master.live_master = live_master;
        fake_zem::set_push2_open({push2_open});
        return accepted_link();
    }
    bool last_frame_is(const std::vector<uint8_t>& block) const {
        return std::memcmp(fake_zem::last_frame(), masked(block).data(), block.size()) == 0;
    }
};

TEST_F(Shared_Path, OpenSharesWhenTheDisplayProcessHoldsTheController) {
    const int push2 = sim.add_controller();
    master.live_master = true;
    fake_zem::set_push2_open({1});
    Push2_USB& l = accepted_link();

    EXPECT_TRUE(l.open(false));

    EXPECT_EQ(fake_zem::take(),
              (Lines{IS_OPEN, IS_OPEN, viewport_call(0, 1, K, K, K, K, K, K, 63), "use_shared_buffer(1)"}));
    EXPECT_FALSE(sim.claimed(push2)) << "the display process keeps the controller";
    EXPECT_TRUE(l.is_open());
    out.clear();
    l.dump();
    EXPECT_EQ(lines("info").at(0), "usb_is_open: 1, shared_open: 1");
}

TEST_F(Shared_Path, SharesAfterAFailedWalkWithoutTheFade) {
    master.live_master = true;
    // The display process takes the controller while the link walks the bus.
    fake_zem::set_push2_open({0, 0, 1});
    Push2_USB& l = accepted_link();

    EXPECT_TRUE(l.open(false));

    EXPECT_EQ(fake_zem::take(), (Lines{IS_OPEN, IS_OPEN, IS_OPEN, "use_shared_buffer(1)"}));
    EXPECT_EQ(lines("err"), Lines{"Cannot find Push2"});
    EXPECT_TRUE(l.is_open());
}

TEST_F(Shared_Path, DeviceTakenDirectlyWhenNotShared) {
    const struct {
        const char* name;
        bool live_master;
        int push2_open;
        Lines open_calls;
        // A live master's link looks whether a display process wants the controller back.
        Lines refresh_calls;
    } cases[] = {
        {"live master, display process without the controller", true, 0, {IS_OPEN, IS_OPEN}, {IS_OPEN}},
        {"not the live master", false, 1, {}, {}},
    };
    const std::vector<uint8_t> picture = test_picture(3);
    sim.add_controller();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Push2_USB& l = fresh_link(c.live_master, c.push2_open);

        ASSERT_TRUE(l.open(false));
        EXPECT_EQ(fake_zem::take(), c.open_calls);
        EXPECT_TRUE(sim.claimed());

        // The link that took the device sends to the device.
        const uint64_t before = sim.frame_count();
        l.refresh_display(picture.data());
        ASSERT_TRUE(sim.wait_for_frames(before + 1, std::chrono::seconds(5)));
        EXPECT_TRUE(sim.last_frame()->pixels == picture);
        EXPECT_EQ(fake_zem::frames_filled(), 0);
        EXPECT_EQ(fake_zem::take(), c.refresh_calls);

        EXPECT_TRUE(l.close());
        EXPECT_EQ(fake_zem::take(), Lines{}) << "nothing shared, nothing to stop";
        link.reset();
    }
}

// The lines a user reads with debug on as an accepted link opens: whether
// it would share, and whether the display process holds the controller.
TEST_F(Shared_Path, OpenLogsWhetherItShares) {
    const struct {
        const char* name;
        bool live_master;
        int push2_open;
        Lines debug;
    } cases[] = {
        {"live master, display process with the controller", true, 1,
         {"open: custom: 1, use: 1", "open: is_open: 1, shared_open: 0"}},
        {"live master, display process without the controller", true, 0,
         {"open: custom: 1, use: 1", "open: is_open: 0, shared_open: 0"}},
        {"not the live master", false, 1, {"open: custom: 1, use: 0"}},
    };
    sim.add_controller();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Push2_USB& l = fresh_link(c.live_master, c.push2_open);

        ASSERT_TRUE(l.open(false));
        EXPECT_EQ(lines("debug"), c.debug);
        link.reset();
    }
}

TEST_F(Shared_Path, SecondOpenLeavesTheSharedDisplayAsItIs) {
    const int push2 = sim.add_controller();
    Push2_USB& l = shared_link();

    EXPECT_TRUE(l.open(false));

    EXPECT_EQ(fake_zem::take(), Lines{IS_OPEN}) << "the display process still holds the controller";
    EXPECT_FALSE(sim.claimed(push2));
    EXPECT_EQ(lines("err"), Lines{});
}

TEST_F(Shared_Path, RefreshHandsTheMaskedFrameToTheLibrary) {
    sim.add_controller();
    Push2_USB& l = shared_link();
    master.log = 1;
    const std::vector<uint8_t> picture = test_picture(1);

    l.refresh_display(picture.data());
    EXPECT_EQ(fake_zem::take(), (Lines{IS_OPEN, "fill_buf(0, 0, 0, 160, 0)"}))
        << "the first refresh asks whether the display process still holds the controller";
    EXPECT_TRUE(last_frame_is(picture));

    for (size_t i = 0; i < Push2_Frame::BLOCK_BYTES; ++i) l.banner_buf()[i] = uint8_t(i / 3);
    const std::vector<uint8_t> banner(l.banner_buf(), l.banner_buf() + Push2_Frame::BLOCK_BYTES);
    l.refresh_display(nullptr);
    Lines calls = fake_zem::take();
    // Later refreshes ask again only once a second has passed.
    calls.erase(std::remove(calls.begin(), calls.end(), IS_OPEN), calls.end());
    EXPECT_EQ(calls, Lines{"fill_buf(0, 0, 0, 160, 0)"});
    EXPECT_TRUE(last_frame_is(banner));

    const Lines trace = lines("trace");
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].rfind("usb: show screen: ", 0), 0u);
    EXPECT_EQ(trace[1].rfind("USB send: ", 0), 0u);
    EXPECT_EQ(trace[2], "usb: show banner");
    EXPECT_EQ(sim.stats().urbs, 0u) << "nothing goes over the bus";
    EXPECT_EQ(lines("err"), Lines{});
}

// The display process dies while the link shares: the next refresh finds
// no live holder, says so once, stops sharing and sends its frame to the
// controller itself. When a display process has the controller open again,
// the next heartbeat lets go of it and shares again as an open does.
TEST_F(Shared_Path, LinkFollowsADisplayProcessThatDiesAndComesBack) {
    const int push2 = sim.add_controller();
    Push2_USB& l = shared_link();
    const std::vector<uint8_t> picture = test_picture(5);

    fake_zem::set_push2_open({0});
    const uint64_t before = sim.frame_count();
    l.refresh_display(picture.data());

    EXPECT_EQ(fake_zem::take(), (Lines{IS_OPEN, "use_shared_buffer(0)"}));
    EXPECT_EQ(lines("info"), Lines{"Display process gone - opening Push2 directly"});
    EXPECT_EQ(lines("err"), Lines{});
    EXPECT_TRUE(sim.claimed(push2));
    ASSERT_TRUE(sim.wait_for_frames(before + 1, std::chrono::seconds(5)));
    EXPECT_TRUE(sim.last_frame()->pixels == picture);
    EXPECT_EQ(fake_zem::frames_filled(), 0);
    EXPECT_TRUE(l.is_open());
    l.send_heartbeat();
    EXPECT_EQ(fake_zem::take(), (Lines{IS_OPEN, "heartbeat()"})) << "nobody holds it yet: the link keeps it";
    // The app places its picture while it holds the controller itself.
    l.set_m4l_viewport(0, true, 200, 40, 320, 80, K, K, K);
    l.set_m4l_viewport_fade(0, 0);
    fake_zem::take();

    out.clear();
    fake_zem::set_push2_open({1});
    l.send_heartbeat();

    EXPECT_EQ(fake_zem::take(), (Lines{IS_OPEN, IS_OPEN, viewport_call(0, 1, 200, 40, 320, 80, K, K, 0),
                                       "use_shared_buffer(1)", "heartbeat()"}))
        << "the app's picture where the app put it, not the display process's alone";
    EXPECT_EQ(lines("info"), Lines{"Display process back - sharing the display"});
    EXPECT_FALSE(sim.claimed(push2)) << "the controller is the display process's to claim";
    l.refresh_display(picture.data());
    EXPECT_TRUE(last_frame_is(picture));
    EXPECT_TRUE(l.close());
}

// The display process went and the controller with it: the link says so,
// and stays closed while nothing is there. Each heartbeat looks again,
// quietly, until a display process holds the controller (the app's picture
// goes back where the app put it) or the controller is there and free.
TEST_F(Shared_Path, LinkThatLostItsWayLooksAgainAtEachHeartbeat) {
    const struct {
        const char* name;
        int push2_open;
        bool controller_back;
        Lines calls;
        const char* line;
        bool shared;
    } cases[] = {
        {"a display process holds the controller again", 1, false,
         {IS_OPEN, viewport_call(0, 1, 200, 40, 320, 80, 0, 0, 0), "use_shared_buffer(1)", "heartbeat()"},
         "Display process back - sharing the display", true},
        {"the controller is back and free", 0, true, {IS_OPEN, "heartbeat()"}, "Push2 back - opened directly", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_zem::reset();
        Push2_USB& l = shared_link();
        l.set_m4l_viewport(0, true, 200, 40, 320, 80, 0, 0, 0);
        fake_zem::set_push2_open({0});
        l.send_heartbeat();
        EXPECT_EQ(lines("info"), Lines{"Display process gone - opening Push2 directly"});
        EXPECT_EQ(lines("err"), Lines{"Cannot find Push2"});
        EXPECT_FALSE(l.is_open());
        out.clear();
        fake_zem::take();

        for (int beat = 0; beat < 3; ++beat) l.send_heartbeat();
        EXPECT_EQ(fake_zem::take(), (Lines{IS_OPEN, IS_OPEN, IS_OPEN})) << "one look a heartbeat";
        EXPECT_EQ(lines("info"), Lines{}) << "the loss was told once";
        EXPECT_EQ(lines("err"), Lines{});
        EXPECT_FALSE(l.is_open());

        if (c.controller_back) sim.add_controller();
        fake_zem::set_push2_open({c.push2_open});
        l.send_heartbeat();

        EXPECT_EQ(fake_zem::take(), c.calls);
        EXPECT_EQ(lines("info"), Lines{c.line});
        EXPECT_EQ(lines("err"), Lines{});
        EXPECT_TRUE(l.is_open());
        EXPECT_EQ(sim.claimed(), !c.shared);
        out.clear();
        l.dump();
        EXPECT_EQ(lines("info").at(0), c.shared ? "usb_is_open: 1, shared_open: 1" : "usb_is_open: 1, shared_open: 0");
        EXPECT_TRUE(l.close());
        link.reset();
    }
}

TEST_F(Shared_Path, CloseStopsSharing) {
    const struct {
        const char* name;
        bool live_master_at_close;
        int push2_open_at_close;
    } cases[] = {
        {"as opened", true, 1},
        {"display process released the controller", true, 0},
        {"master no longer the live master", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_zem::reset();
        Push2_USB& l = shared_link();
        master.live_master = c.live_master_at_close;
        fake_zem::set_push2_open({c.push2_open_at_close});

        EXPECT_TRUE(l.close());
        const Lines calls = fake_zem::take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "use_shared_buffer(0)"), 1);
        EXPECT_FALSE(l.is_open());

        // Closed: nothing is handed over, and a second close finds nothing open.
        master.live_master = true;
        l.refresh_display(nullptr);
        EXPECT_FALSE(l.close());
        EXPECT_EQ(fake_zem::take(), Lines{});
    }
}

TEST_F(Shared_Path, EndingASharedLinkStopsSharing) {
    shared_link();
    link.reset();
    EXPECT_EQ(fake_zem::take(), Lines{"use_shared_buffer(0)"});
}

// A display closed and opened again starts as at the first open, whatever
// viewport the app had before.
TEST_F(Shared_Path, ReopenAfterCloseSharesAgain) {
    Push2_USB& l = shared_link();
    l.set_m4l_viewport(0, true, 200, 40, 320, 80, 0, 0, 0);
    ASSERT_TRUE(l.close());
    fake_zem::take();
    EXPECT_TRUE(l.open(false));
    EXPECT_EQ(fake_zem::take(),
              (Lines{IS_OPEN, IS_OPEN, viewport_call(0, 1, K, K, K, K, K, K, 63), "use_shared_buffer(1)"}));
    l.refresh_display(nullptr);
    EXPECT_EQ(fake_zem::frames_filled(), 1);
}

// After a direct close the link has no handle, yet a library: its refreshes
// now reach the closing check and say so, and send nothing.
TEST_F(Shared_Path, RefreshAfterADirectCloseSaysClosing) {
    sim.add_controller();
    Push2_USB& l = accepted_link();
    ASSERT_TRUE(l.open(false));
    ASSERT_TRUE(l.close());
    out.clear();
    const uint64_t urbs = sim.stats().urbs;

    l.refresh_display(nullptr);

    EXPECT_EQ(lines("info"), Lines{"refresh_display: Closing"});
    EXPECT_EQ(sim.stats().urbs, urbs);
    EXPECT_EQ(fake_zem::take(), Lines{});
}

// The first is_custom() of a link opens libusb for the probe, which clears
// the closing mark: a closed link probed late refreshes silently.
TEST_F(Shared_Path, LateFirstProbeClearsClosing) {
    sim.add_controller();
    Push2_USB& l = link_with(fake("zem_130"));
    ASSERT_TRUE(l.open(false));  // no probe: custom is still unknown (false)
    ASSERT_TRUE(l.close());
    ASSERT_TRUE(l.is_custom());
    out.clear();

    l.refresh_display(nullptr);

    EXPECT_EQ(lines("info"), Lines{});
}

}  // namespace
