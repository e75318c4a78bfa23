// The link's calls into an accepted library, exactly as it makes them, and
// the same calls without one. The dump's sharing lines.
#include <cstring>
#include <functional>

#include "Binding_Test.h"
#include "Shared_Record.h"

namespace {

constexpr int K = Record_Value::UNCHANGED;  // a viewport value left as it is

class Calls : public Binding_Test {};

// One action that is applied to two links in turn, with the calls an accepted library must log for
// it.
struct Call_Case {
    const char* name;
    std::function<void(Push2_USB&)> action;
    Lines calls;
};

TEST_F(Calls, ViewportSequences) {
    const Call_Case cases[] = {
        {"full, every app", [](Push2_USB& l) { l.full_m4l_viewport(-1); },
         {viewport_call(-1, 1, 0, 0, 960, 160, 0, 0, K)}},
        {"full, one app: every other hidden first", [](Push2_USB& l) { l.full_m4l_viewport(2); },
         {viewport_call(-1, 0, K, K, K, K, K, K, K), viewport_call(2, 1, 0, 0, 960, 160, 0, 0, K)}},
        {"close", [](Push2_USB& l) { l.close_m4l_viewport(3); }, {viewport_call(3, 0, K, K, K, K, K, K, K)}},
        {"fade", [](Push2_USB& l) { l.set_m4l_viewport_fade(0, 17); }, {viewport_call(0, 1, K, K, K, K, K, K, 17)}},
        {"set, shown", [](Push2_USB& l) { l.set_m4l_viewport(1, true, 10, 20, 300, 40, 6, 8, 12); },
         {viewport_call(1, 1, 10, 20, 300, 40, 6, 8, 12)}},
        {"set, hidden, values kept", [](Push2_USB& l) { l.set_m4l_viewport(-1, false, K, K, K, K, K, K, K); },
         {viewport_call(-1, 0, K, K, K, K, K, K, K)}},
        {"sharing on", [](Push2_USB& l) { l.set_use_zem(true); }, {"use_shared_buffer(1)"}},
        {"sharing off", [](Push2_USB& l) { l.set_use_zem(false); }, {"use_shared_buffer(0)"}},
    };
    // Each case first runs on an accepted link, then on a link refused by the version 129 fake.
    // The refused link's handshake is taken off before the action, so the refused link must log
    // nothing at all.
    for (const Call_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // accepted_link also replaces the previous case's refused link, so every case starts from
        // a link whose probe ran afresh.
        Push2_USB& accepted = accepted_link();
        c.action(accepted);
        EXPECT_EQ(fake_zem::take(), c.calls);

        Push2_USB& refused = link_with(fake("zem_129"));
        ASSERT_FALSE(refused.is_custom());
        fake_zem::take();
        c.action(refused);
        EXPECT_EQ(fake_zem::take(), Lines{});
    }
}

// link_with has not probed yet, so this first viewport call starts the probe, and the handshake is
// logged just before the call itself.
TEST_F(Calls, ViewportCallsProbeWhenTheyComeFirst) {
    Push2_USB& l = link_with(fake("zem_130"));
    l.set_m4l_viewport_fade(0, 5);
    EXPECT_EQ(fake_zem::take(), (Lines{handshake_call(), viewport_call(0, 1, K, K, K, K, K, K, 5)}));
}

TEST_F(Calls, HeartbeatOnlyWithAnAcceptedLibraryAndAnOpenDisplay) {
    // Gives the direct-open cases a controller on the simulated bus to claim.
    sim.add_controller();
    const struct {
        const char* name;
        const char* library;
        bool live_master;
        int push2_open;  // the display process holds the controller
        bool open;
        Lines calls;
    } cases[] = {
        {"accepted, nothing open", "zem_130", true, 1, false, {}},
        {"accepted, shared", "zem_130", true, 1, true, {"is_push2_open()", "heartbeat()"}},
        {"accepted, device opened directly", "zem_130", false, 0, true, {"heartbeat()"}},
        {"refused, device opened directly", "zem_129", false, 0, true, {}},
        {"no library, device opened directly", "absent", false, 0, true, {}},
    };
    // In the shared case the heartbeat first asks is_push2_open and then beats. When the device
    // was opened directly it only beats. With a refused or missing library it calls nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers set by set_push2_open and the log would otherwise carry over from the
        // previous case.
        fake_zem::reset();
        master.live_master = c.live_master;
        fake_zem::set_push2_open({c.push2_open});
        Push2_USB& l = link_with(fake(c.library));
        // Runs the probe here, so its handshake is among the calls that the take below drops.
        l.is_custom();
        if (c.open) {
            ASSERT_TRUE(l.open(false));
        }
        fake_zem::take();

        l.send_heartbeat();

        EXPECT_EQ(fake_zem::take(), c.calls);
        l.close();
    }
}

// A picture whose masked form differs from it everywhere.
std::vector<uint8_t> test_picture() {
    std::vector<uint8_t> block(Push2_Frame::BLOCK_BYTES);
    // uint8_t keeps only the low byte. Byte 1 is 7, and byte 2048 is 1, because 14336 wraps to 0
    // and 2048/2048 adds 1.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + i / 2048);
    return block;
}

TEST_F(Calls, DisplayBufferIsFetchedAndComesBackUnmasked) {
    const std::vector<uint8_t> picture = test_picture();
    // The library keeps what the display process sent, masked.
    uint8_t* store = fake_zem::store();
    // The store holds the picture xored with the four-byte mask, repeating every four bytes; on
    // fetch the link must undo it.
    for (size_t i = 0; i < picture.size(); ++i) store[i] = picture[i] ^ Push2_Frame::XOR_MASK[i % 4];
    Push2_USB& l = accepted_link();
    std::vector<uint8_t> buf(Push2_Frame::BLOCK_BYTES, 0x55);

    l.get_zem_display_buf(buf.data());

    EXPECT_EQ(fake_zem::take(), Lines{"fill_buf(0, 0, 0, 160, 1)"});
    EXPECT_TRUE(buf == picture);
}

TEST_F(Calls, DisplayBufferWithoutALibraryIsOnlyMasked) {
    Push2_USB& l = link_with(fake("zem_129"));
    ASSERT_FALSE(l.is_custom());
    std::vector<uint8_t> buf(Push2_Frame::BLOCK_BYTES, 0);

    l.get_zem_display_buf(buf.data());

    // Only the probe's handshake is logged; the refused library is never asked to fill, yet the
    // buffer still comes back masked.
    EXPECT_EQ(fake_zem::take(), Lines{handshake_call()});
    const uint8_t masked_black[] = {0xE7, 0xF3, 0xE7, 0xFF, 0xE7, 0xF3, 0xE7, 0xFF};
    // The pattern is checked at both the start and the end, so the mask must have covered the
    // whole block and not only its first bytes.
    EXPECT_EQ(std::memcmp(buf.data(), masked_black, sizeof masked_black), 0);
    EXPECT_EQ(std::memcmp(buf.data() + buf.size() - sizeof masked_black, masked_black, sizeof masked_black), 0);
    l.get_zem_display_buf(nullptr);  // no buffer: nothing to do
}

// --- The dump ---------------------------------------------------------------

void put32(uint8_t* record, size_t offset, uint32_t value) {
    // memcpy writes the value in host byte order and needs no alignment at the offset.
    std::memcpy(record + offset, &value, sizeof value);
}

// The dump prints three info lines: the link's open state, the version (130 prints as 1.3.0), then
// every record field. Its only library call is get_state.
TEST_F(Calls, DumpShowsVersionAndTheRecordAtItsOffsets) {
    fake_zem::set_has_record(true);
    uint8_t* r = fake_zem::record_bytes();
    namespace at = Record_Offset;
    put32(r, at::num_instances, 2);
    put32(r, at::push2_opened, 1);
    put32(r, at::use_zem, 1);
    put32(r, at::fade, 40);
    // chroma is 16 bits wide, unlike the 32-bit fields around it, so it is written with its own
    // size; NO_CHROMA prints as -1.
    const uint16_t no_chroma = Record_Value::NO_CHROMA;
    std::memcpy(r + at::chroma, &no_chroma, sizeof no_chroma);
    put32(r, at::store_rendered, 1);
    put32(r, at::x, 100);
    put32(r, at::y, 10);
    put32(r, at::w, 400);
    put32(r, at::h, 120);
    put32(r, at::x_offs, 30);
    put32(r, at::y_offs, 5);
    put32(r, at::heartbeat_count, 77);
    Push2_USB& l = accepted_link();

    l.dump();

    EXPECT_EQ(lines("info"), (Lines{"usb_is_open: 0, shared_open: 0", "custom: 1, version: 1.3.0",
                                    "open: 1, num_instances: 2, use_zem: 1, fade: 40, chroma: -1, store_rendered: 1, "
                                    "viewport: x: 100, y: 10, w: 400, h: 120, x_offs: 30, y_offs: 5, count: 77"}));
    EXPECT_EQ(fake_zem::take(), Lines{"get_state()"});
}

// Accepted libraries without a record print a notice instead of the field line. A refused library
// prints only the open-state line.
TEST_F(Calls, DumpOfOtherVersionsAndWithoutARecord) {
    const struct {
        const char* library;
        Lines info;
    } cases[] = {
        {"zem_200", {"usb_is_open: 0, shared_open: 0", "custom: 1, version: 2.0.0",
                     "libusb_zem_get_state: no shared record"}},
        {"zem_130", {"usb_is_open: 0, shared_open: 0", "custom: 1, version: 1.3.0",
                     "libusb_zem_get_state: no shared record"}},
        {"zem_129", {"usb_is_open: 0, shared_open: 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Push2_USB& l = link_with(fake(c.library));
        l.is_custom();
        // Clearing after the probe leaves only the dump's own lines to compare.
        out.clear();
        l.dump();
        EXPECT_EQ(lines("info"), c.info);
    }
}

}  // namespace
