// The render buffers swap only at a frame's 20th data transfer after the
// plug-in filled the back one; painting stops 5000 transfers after the last
// heartbeat or swap and resumes one transfer after the next; one frame in
// 250 reports what it painted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Frame_Compositor.h"
#include "Frame_Runner.h"
#include "Share_Test_Support.h"
#include "Sharing_Library.h"

namespace {

class CompositorSequence : public ::testing::Test {
protected:
    void SetUp() override {
        memcpy(record->render_buf[0], system0.masked().data(), BLOCK);
        memcpy(record->render_buf[1], system1.masked().data(), BLOCK);
        record->use_zem = 1;
        record->viewports[0] = zem_viewport{0, 0, 960, 160, 0, 0, 0xFFFF, 0, -1, 1, 0};
        header();
    }

    void header() {
        Header_Bytes bytes = frame_header();
        compositor.step(record.get(), false, bytes.data(), int(bytes.size()));
    }
    // Data transfer k of the current frame (k counts from 0); true when it painted.
    bool data_transfer() {
        std::vector<uint8_t> chunk(CHUNK, 0);
        compositor.step(record.get(), false, chunk.data(), int(CHUNK));
        last = chunk;
        return chunk != std::vector<uint8_t>(CHUNK, 0);
    }
    // Whether the last transfer's first pixel came from render buffer `index`.
    bool painted_from(int index) const {
        const Pixels& from = index == 0 ? system0 : system1;
        const uint16_t first = uint16_t((last[0] ^ WIRE_MASK[0]) | (last[1] ^ WIRE_MASK[1]) << 8);
        return first == from.at(0, 0) || first == from.at(0, 152);
    }

    Guarded_Record record;
    Frame_Compositor compositor;
    const Pixels system0 = Pixels::random(20), system1 = Pixels::random(21);
    std::vector<uint8_t> last;
};

TEST_F(CompositorSequence, FilledBackBufferSwapsAtTheTwentiethTransferOnly) {
    record->buffer_filled = 1;
    record->heartbeat_count = 1234;
    for (int k = 0; k < CHUNKS - 1; ++k) {
        ASSERT_TRUE(data_transfer());
        EXPECT_EQ(record->g_render_buf, 0u) << "transfer " << k;
    }
    ASSERT_TRUE(data_transfer());
    EXPECT_TRUE(painted_from(0)) << "the 20th transfer still shows the old front buffer";
    EXPECT_EQ(record->g_render_buf, 1u);
    EXPECT_EQ(record->buffer_filled, 0u);
    EXPECT_EQ(record->heartbeat_count, 1u) << "reset by the swap, then counted for this transfer";

    header();
    ASSERT_TRUE(data_transfer());
    EXPECT_TRUE(painted_from(1));
    for (int k = 1; k < CHUNKS; ++k) data_transfer();
    EXPECT_EQ(record->g_render_buf, 1u) << "no new frame filled, no swap";
}

TEST_F(CompositorSequence, HeartbeatWindowClosesAfter5000TransfersAndReopensOneTransferAfterABeat) {
    record->heartbeat_count = 4999;
    EXPECT_TRUE(data_transfer());
    EXPECT_EQ(record->heartbeat_count, 5000u);
    EXPECT_TRUE(data_transfer()) << "the flag was still set by the transfer before";
    EXPECT_FALSE(compositor.showing());
    EXPECT_FALSE(data_transfer());
    EXPECT_EQ(record->heartbeat_count, 5002u);

    record->heartbeat_count = 0;  // what libusb_zem_heartbeat does
    EXPECT_FALSE(data_transfer()) << "comes back one transfer later";
    EXPECT_TRUE(data_transfer());
}

TEST_F(CompositorSequence, HeartbeatCountFoldsBackInsteadOfRunningAway) {
    record->heartbeat_count = 1000000;
    data_transfer();
    EXPECT_EQ(record->heartbeat_count, 5000u);
}

TEST_F(CompositorSequence, HeadersAreNeverPaintedNorCounted) {
    Header_Bytes bytes = frame_header();
    const Header_Bytes before = bytes;
    compositor.step(record.get(), false, bytes.data(), int(bytes.size()));
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(record->heartbeat_count, 0u);
}

TEST_F(CompositorSequence, SharingSwitchedOffInTheRecordStopsPainting) {
    EXPECT_TRUE(data_transfer());
    record->use_zem = 0;
    EXPECT_FALSE(data_transfer());
    record->use_zem = 1;
    EXPECT_TRUE(data_transfer());
}

TEST_F(CompositorSequence, ClosingProcessLeavesTransfersAndRecordAlone) {
    record->buffer_filled = 1;
    std::vector<uint8_t> chunk(CHUNK, 0);
    for (int k = 0; k < CHUNKS; ++k) compositor.step(record.get(), true, chunk.data(), int(CHUNK));
    EXPECT_EQ(chunk, std::vector<uint8_t>(CHUNK, 0));
    EXPECT_EQ(record->g_render_buf, 0u);
    EXPECT_EQ(record->buffer_filled, 1u);
    EXPECT_EQ(record->heartbeat_count, 0u);
}

// The diagnostics line of every 250th frame, as a listener of the log sees it.
TEST(CompositorDiagnostics, EveryTwoHundredFiftiethFrameReportsItsFirstTransfer) {
    Temp_Dir dir;
    Udp_Listener log;
    auto library = std::make_unique<Sharing_Library>(log.port());
    ASSERT_TRUE(library->load(dir.path("zem").c_str()));
    log.lines();
    library->get_version(HANDSHAKE);
    library->use_shared_buffer(1);
    library->viewport(0, 1, 100, 0, 200, 8, 0, 0, -1);
    const std::vector<uint8_t> live(BLOCK, 0);
    const std::string expected =
        "libusb_submit_transfer: zem: 1, g_render_buf: 0, open: 0, index: 0, x: 100, y: 0, w: 200, h: 8, "
        "xo: 0, yo: 0, chroma: -1, fade: -1, rows_copied: 8, bytes_copied: 3200, word_size: 8";
    // The counters start again after each diagnostics frame, so the next one reports the same.
    for (int round = 0; round < 2; ++round) {
        for (int frame = 1; frame < 250; ++frame) {
            if (frame % 180 == 0) library->heartbeat();  // every 3 s, as the plug-in does
            send_frame(*library, live);
        }
        EXPECT_EQ(log.lines(), std::vector<std::string>{"libusb_zem_heartbeat"});
        send_frame(*library, live);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"libusb_zem_is_push2_open: 0", expected}));
    }
}

}  // namespace
