// The libusb_zem_ calls as the plug-in's link drives them: version and
// handshake, sharing switch, viewports of several apps, frame filling and
// fetching, heartbeat, open state; and a process without a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Frame_Runner.h"
#include "Share_Test_Support.h"
#include "Sharing_Library.h"

namespace {

// Each test gets a fresh temporary directory, a UDP listener whose port the library sends its log
// lines to, and a library loaded from a path inside that directory; record is the shared state the
// library hands out after loading.
class SharingCalls : public ::testing::Test {
protected:
    // ASSERT_TRUE ends SetUp on a failed load, so no test body runs with an unloaded library; the
    // final log.lines() drains what loading sent, so each test's expected log starts empty.
    void SetUp() override {
        library = std::make_unique<Sharing_Library>(log.port());
        ASSERT_TRUE(library->load(dir.path("zem").c_str()));
        record = library->get_state();
        log.lines();
    }
    // The back buffer is the one g_render_buf does not name: index 0 when g_render_buf is nonzero,
    // else index 1, so g_render_buf 7 gives back buffer 0 as the row render_buf_7_writes_buffer_0
    // expects.
    uint8_t* back() { return record->render_buf[record->g_render_buf != 0 ? 0 : 1]; }

    Temp_Dir dir;
    Udp_Listener log;
    // Members are destroyed in reverse order, so library goes before log and dir.
    std::unique_ptr<Sharing_Library> library;
    // Taken from the loaded library and never freed by the fixture.
    shared_state* record = nullptr;
};

TEST_F(SharingCalls, SharingSwitchNeedsTheHandshakeOfThisProcess) {
    // Before any handshake the switch is ignored; get_version returns VERSION whatever code it is
    // given, but only HANDSHAKE lets the next use_shared_buffer(1) set use_zem.
    library->use_shared_buffer(1);
    EXPECT_EQ(record->use_zem, 0u);
    EXPECT_EQ(library->get_version(123456), Zem_Handshake::VERSION);
    library->use_shared_buffer(1);
    EXPECT_EQ(record->use_zem, 0u) << "another code grants nothing";
    EXPECT_EQ(library->get_version(HANDSHAKE), Zem_Handshake::VERSION);
    library->use_shared_buffer(1);
    EXPECT_EQ(record->use_zem, 1u);
    EXPECT_FALSE(library->closing());
}

TEST_F(SharingCalls, SwitchingOffEndsCompositingInThisProcessForGood) {
    library->get_version(HANDSHAKE);
    // Switching off sets closing(), and a later use_shared_buffer(1) sets use_zem back to 1 while
    // closing() stays true.
    library->use_shared_buffer(0);
    EXPECT_EQ(record->use_zem, 0u);
    EXPECT_TRUE(library->closing());
    library->use_shared_buffer(1);
    EXPECT_EQ(record->use_zem, 1u);
    EXPECT_TRUE(library->closing());
}

TEST_F(SharingCalls, ViewportRoundsLeftEdgesTowardZeroAndKeepsFieldsPassedAsMinusOne) {
    // Arguments run app, show, x, y, w, h, x_offs, y_offs, fade.
    library->viewport(0, 1, 10, 20, 30, 40, 50, 60, 5);
    // x 5 becomes 4 and x_offs 7 becomes 6; y, w, h and y_offs are -1 and keep 20, 30, 40 and 60
    // from the call before, while fade -1 replaces 5.
    library->viewport(0, 1, 5, -1, -1, -1, 7, -1, -1);
    zem_viewport v = record->viewports[0];
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.x_offs, 6);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.w, 30);
    EXPECT_EQ(v.h, 40);
    EXPECT_EQ(v.y_offs, 60);
    EXPECT_EQ(v.fade, -1) << "fade is always taken";
    EXPECT_EQ(v.show, 1u);
    // -3 becomes -2, toward zero rather than down to -4; show 0 hides the viewport and fade 12 is
    // stored.
    library->viewport(0, 0, -3, -1, -1, -1, -1, -1, 12);
    EXPECT_EQ(record->viewports[0].x, -2);
    EXPECT_EQ(record->viewports[0].show, 0u);
    EXPECT_EQ(record->viewports[0].fade, 12);
}

TEST_F(SharingCalls, ViewportOfOneAppLeavesTheOthersAndMinusOneAddressesAll) {
    library->viewport(2, 1, 100, 10, 200, 20, 0, 0, 63);
    for (int app = 0; app < shared_state::MAX_APPS; ++app)
        EXPECT_EQ(record->viewports[app].w, app == 2 ? 200 : 0) << app;
    // App -1 writes show and fade into every viewport, while its -1 geometry fields keep app 2's
    // width of 200.
    library->viewport(-1, 0, -1, -1, -1, -1, -1, -1, -1);
    for (const zem_viewport& v : record->viewports) {
        EXPECT_EQ(v.show, 0u);
        EXPECT_EQ(v.fade, -1);
    }
    EXPECT_EQ(record->viewports[2].w, 200);
}

TEST_F(SharingCalls, ViewportOfAnUnknownAppIsRefusedWithALine) {
    const zem_viewport before[shared_state::MAX_APPS] = {};
    memcpy(const_cast<zem_viewport*>(before), record->viewports, sizeof before);
    // -1 means all apps, yet -2 is refused like 8 and 1000; each refusal logs one line and the
    // viewports stay byte for byte as before.
    for (int app : {8, -2, 1000}) library->viewport(app, 1, 0, 0, 960, 160, 0, 0, 0);
    EXPECT_EQ(0, memcmp(before, record->viewports, sizeof before));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"libusb_zem_viewport: Invalid app: 8", "libusb_zem_viewport: Invalid app: -2",
                                                     "libusb_zem_viewport: Invalid app: 1000"}));
}

TEST_F(SharingCalls, HeartbeatAndOpenStateAreLogged) {
    record->heartbeat_count = 777;
    library->heartbeat();
    // The heartbeat call resets the count from 777 to 0 and logs one line.
    EXPECT_EQ(record->heartbeat_count, 0u);
    // Opening a controller logs two lines, and is_push2_open logs the value it returns.
    library->device_opened(0, true);
    EXPECT_EQ(library->is_push2_open(), 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"libusb_zem_heartbeat", "zem: open: 0, push2: 1",
                                                     "libusb_open: instances: 0, push2_opened: 1",
                                                     "libusb_zem_is_push2_open: 1"}));
}

TEST_F(SharingCalls, OpenAndCloseOfAControllerAreKeptInTheRecord) {
    // A non-controller open writes 0 into push2_opened and logs only the zem line; only the
    // controller open adds the libusb_open line.
    library->device_opened(0, false);
    EXPECT_EQ(record->push2_opened, 0u);
    library->device_opened(0, true);
    EXPECT_EQ(record->push2_opened, 1u);
    // A non-controller close leaves push2_opened at 1; the two closes give one libusb_close line
    // between them.
    library->device_closed(false);
    EXPECT_EQ(record->push2_opened, 1u);
    library->device_closed(true);
    EXPECT_EQ(record->push2_opened, 0u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"zem: open: 0, push2: 0", "zem: open: 0, push2: 1",
                                                     "libusb_open: instances: 0, push2_opened: 1",
                                                     "libusb_close: instances: 0"}));
}

TEST_F(SharingCalls, InitSharedRestoresTheInitialValuesOfEveryApp) {
    record->use_zem = 1;
    record->store_rendered = 1;
    // Read by the checks below as x 2, y 3, w 4, h 5, x_offs 6, y_offs 7, chroma 0x1234, fade 9
    // and show 1.
    record->viewports[5] = zem_viewport{2, 3, 4, 5, 6, 7, 0x1234, 0, 9, 1, 0};
    // With a record present init_shared returns 0; without one it returns -1.
    EXPECT_EQ(library->init_shared(), 0);
    EXPECT_EQ(record->use_zem, 0u);
    EXPECT_EQ(record->store_rendered, 0u);
    for (const zem_viewport& v : record->viewports) {
        EXPECT_EQ(v.chroma, 0xFFFF);
        EXPECT_EQ(v.fade, -1);
        EXPECT_EQ(v.w, 0);
        EXPECT_EQ(v.show, 0u);
    }
    EXPECT_EQ(record->viewports[5].x_offs, 6) << "offsets are left as they are";
}

struct Fill_Row {
    const char* name;
    // Stored into g_render_buf before the call, so it picks the back and front buffers.
    int render_buf;
    bool null_buffer;
    int fill;
    int first_line;
    int line_count;
    int fetch;
    int result;
    // Otherwise the count of caller lines copied into the back buffer starting at first_line.
    int lines_written;  // -1: every byte of the back buffer is `fill`
    bool filled;        // buffer_filled afterwards
    // An entry "fetch" stands for the fetch line, whose pointer is only known at run time.
    std::vector<std::string> log;
};

// As printf's %p writes it.
std::string pointer_text(const void* p) {
    // 32 characters hold the %p text of a 64-bit pointer with its terminator.
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

class FillBuf : public SharingCalls, public ::testing::WithParamInterface<Fill_Row> {};

TEST_P(FillBuf, WritesTheBackBufferOrFetchesTheStore) {
    const Fill_Row& row = GetParam();
    record->g_render_buf = uint32_t(row.render_buf);
    // Seeds 30 and 31 differ, so bytes fetched from the store can be told from the caller's own
    // bytes.
    const std::vector<uint8_t> store = Pixels::random(30).masked();
    memcpy(record->store_buf, store.data(), BLOCK);
    // The opposite index to back(): 1 when render_buf is nonzero, else 0.
    const uint8_t* front = record->render_buf[row.render_buf != 0 ? 1 : 0];
    const std::vector<uint8_t> front_before(front, front + BLOCK);
    std::vector<uint8_t> buf = Pixels::random(31).masked();
    const std::vector<uint8_t> given = buf;
    std::vector<uint8_t> back_before(back(), back() + BLOCK);

    // Arguments run buffer, fill byte, first line, 0, line count, fetch flag.
    EXPECT_EQ(library->fill_buf(row.null_buffer ? nullptr : buf.data(), row.fill, row.first_line, 0, row.line_count, row.fetch),
              row.result);

    std::vector<std::string> want_log = row.log;
    for (std::string& line : want_log)
        if (line == "fetch") line = "libusb_zem_fill_buf: fetch buffer: " + pointer_text(row.null_buffer ? nullptr : buf.data());
    EXPECT_EQ(log.lines(), want_log);
    if (row.result == 0) {
        EXPECT_EQ(record->store_rendered, 0u) << "a refused call changes nothing";
    }
    EXPECT_EQ(record->buffer_filled, row.filled ? 1u : 0u);
    EXPECT_EQ(0, memcmp(front, front_before.data(), BLOCK)) << "the front buffer is never written";
    // A successful fetch into a real buffer sets store_rendered and copies store lines first_line
    // onward to the start of buf, leaving the rest of buf as given; fetch_lines_150_to_159 copies
    // the 10 lines starting 150*LINE bytes into the store to buf[0, 10*LINE).
    if (row.fetch && row.result == 1 && !row.null_buffer) {
        EXPECT_EQ(record->store_rendered, 1u);
        EXPECT_EQ(0, memcmp(buf.data(), store.data() + size_t(row.first_line) * LINE, size_t(row.line_count) * LINE));
        EXPECT_EQ(0, memcmp(buf.data() + size_t(row.line_count) * LINE, given.data() + size_t(row.line_count) * LINE,
                            BLOCK - size_t(row.line_count) * LINE));
        return;
    }
    // Otherwise the back buffer holds the fill byte throughout, or the first lines_written lines
    // of the caller's buffer at first_line; lines_10_to_14 puts 5*LINE bytes at offset 10*LINE.
    std::vector<uint8_t> want = back_before;
    if (row.lines_written < 0) want.assign(BLOCK, uint8_t(row.fill));
    else memcpy(want.data() + size_t(row.first_line) * LINE, given.data(), size_t(row.lines_written) * LINE);
    EXPECT_TRUE(0 == memcmp(back(), want.data(), BLOCK));
    EXPECT_EQ(buf, given) << "the caller's buffer is only read";
}

// Lines are refused when first_line or count is negative or first_line + count passes 160: 150 +
// 10 passes, 150 + 20 and 1 + 160 do not; a fetch never sets buffer_filled, and a null buffer
// fills the back buffer with the byte even when fetching.
INSTANTIATE_TEST_SUITE_P(
    Rows, FillBuf,
    ::testing::Values(
        Fill_Row{"whole_frame_into_buffer_1", 0, false, 0, 0, 160, 0, 1, 160, true, {}},
        Fill_Row{"whole_frame_into_buffer_0", 1, false, 0, 0, 160, 0, 1, 160, true, {}},
        Fill_Row{"render_buf_7_writes_buffer_0", 7, false, 0, 0, 160, 0, 1, 160, true, {}},
        Fill_Row{"lines_10_to_14_from_the_buffer_start", 0, false, 0, 10, 5, 0, 1, 5, true, {}},
        Fill_Row{"no_lines_still_marks_filled", 0, false, 0, 0, 0, 0, 1, 0, true, {}},
        Fill_Row{"null_buffer_fills_with_the_byte", 0, true, 0x20, 0, 160, 0, 1, -1, true,
                 {"libusb_zem_fill_buf: fill buffer: 32"}},
        Fill_Row{"fetch_whole_store", 0, false, 0, 0, 160, 1, 1, 0, false, {"fetch"}},
        Fill_Row{"fetch_lines_150_to_159", 0, false, 0, 150, 10, 1, 1, 0, false, {"fetch"}},
        Fill_Row{"fetch_with_null_buffer_fills_the_back_buffer", 0, true, 7, 0, 160, 1, 1, -1, false,
                 {"fetch", "libusb_zem_fill_buf: fill buffer: 7"}},
        Fill_Row{"lines_past_160_refused", 0, false, 0, 150, 20, 0, 0, 0, false,
                 {"libusb_zem_fill_buf: Invalid lines: first line 150, count 20"}},
        Fill_Row{"negative_first_line_refused", 0, false, 0, -1, 10, 0, 0, 0, false,
                 {"libusb_zem_fill_buf: Invalid lines: first line -1, count 10"}},
        Fill_Row{"negative_count_refused", 0, false, 0, 0, -5, 1, 0, 0, false,
                 {"libusb_zem_fill_buf: Invalid lines: first line 0, count -5"}},
        Fill_Row{"fetch_past_160_refused", 0, false, 0, 1, 160, 1, 0, 0, false,
                 {"libusb_zem_fill_buf: Invalid lines: first line 1, count 160"}}),
    [](const ::testing::TestParamInfo<Fill_Row>& info) { return std::string(info.param.name); });

TEST_F(SharingCalls, FilledFrameShowsFromTheNextFrameOn) {
    library->get_version(HANDSHAKE);
    library->use_shared_buffer(1);
    library->viewport(0, 1, 0, 0, 960, 160, 0, 0, -1);
    const Pixels first = Pixels::random(40), second = Pixels::random(41), live = Pixels::random(42);
    // The fill goes into the back buffer, so the frame sent next still carries render_buf[0] and
    // only the frame after it shows first.
    library->fill_buf(first.masked().data(), 0, 0, 0, 160, 0);
    EXPECT_EQ(Pixels::unmasked(send_frame(*library, live.masked()).data()).values, Pixels::unmasked(record->render_buf[0]).values);
    EXPECT_EQ(Pixels::unmasked(send_frame(*library, live.masked()).data()).values, first.values);
    // second lands in the other buffer, so once more one frame passes before it shows.
    library->fill_buf(second.masked().data(), 0, 0, 0, 160, 0);
    send_frame(*library, live.masked());
    EXPECT_EQ(Pixels::unmasked(send_frame(*library, live.masked()).data()).values, second.values);
}

TEST_F(SharingCalls, FetchReturnsWhatWentOutInTheViewport) {
    library->get_version(HANDSHAKE);
    library->use_shared_buffer(1);
    library->viewport(0, 1, 0, 0, 960, 160, 0, 0, -1);
    const Pixels system = Pixels::random(43);
    // The picture already on the front buffer is what the viewport's frame starts from.
    memcpy(front_buffer(*record), system.masked().data(), BLOCK);
    std::vector<uint8_t> fetched(BLOCK);
    library->fill_buf(fetched.data(), 0, 0, 0, 160, 1);  // switches storing on
    const std::vector<uint8_t> sent = send_frame(*library, Pixels::random(44).masked());
    // Storing was switched on before the frame went out, so this fetch copies all 160 lines of
    // what was sent.
    library->fill_buf(fetched.data(), 0, 0, 0, 160, 1);
    EXPECT_EQ(Pixels::unmasked(fetched.data()).values, Pixels::unmasked(sent.data()).values);
}

// A process whose shared file could not be opened: every call returns at once.
TEST(SharingWithoutRecord, EveryCallDoesNothing) {
    Udp_Listener log;
    auto library = std::make_unique<Sharing_Library>(log.port());
    // Without load there is no record; every call below then returns at once, except that
    // get_version still answers VERSION and device_opened still logs its line.
    EXPECT_EQ(library->get_state(), nullptr);
    EXPECT_EQ(library->get_version(HANDSHAKE), Zem_Handshake::VERSION);
    library->use_shared_buffer(1);
    library->heartbeat();
    library->viewport(0, 1, 0, 0, 960, 160, 0, 0, -1);
    library->set_store_rendered(1);
    std::vector<uint8_t> buf(BLOCK, 0x11);
    EXPECT_EQ(library->fill_buf(buf.data(), 0, 0, 0, 160, 1), 0);
    EXPECT_EQ(library->fill_buf(nullptr, 0, 0, 0, 160, 0), 0);
    // A refused fetch leaves the caller's bytes untouched.
    EXPECT_EQ(buf, std::vector<uint8_t>(BLOCK, 0x11));
    EXPECT_EQ(library->is_push2_open(), 0);
    EXPECT_EQ(library->init_shared(), -1);
    library->device_opened(0, true);
    library->device_closed(true);
    std::vector<uint8_t> chunk(CHUNK, 0x22);
    Header_Bytes header = frame_header();
    library->transfer_submitted(header.data(), int(header.size()));
    // Neither the header nor the data chunk is painted.
    library->transfer_submitted(chunk.data(), int(chunk.size()));
    EXPECT_EQ(chunk, std::vector<uint8_t>(CHUNK, 0x22));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"zem: open: 0, push2: 1"}));
}

}  // namespace
