// Whole frames through the compositing step of a loaded library, checked
// pixel by pixel against a picture computed here from the rules: plain copy,
// chroma key, fade, viewport and source rows, sharing and closing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Frame_Runner.h"
#include "Share_Test_Support.h"
#include "Sharing_Library.h"

namespace {

// A chroma value equal to NO_KEY turns keying off in both composite_pixel and expected_store.
constexpr uint16_t NO_KEY = Record_Value::NO_CHROMA;

// black_every_third zeros every third pixel, so a black chroma key shows a mixture of source and
// live pixels.
enum class Source { random, black_every_third, uniform_black, uniform_white };

struct Viewport {
    int x, y, w, h, xo, yo;
};

struct Row {
    const char* name;
    Viewport call;       // as passed to libusb_zem_viewport
    Viewport effective;  // as the picture must show it
    int fade;
    uint16_t chroma = NO_KEY;
    Source system = Source::random;
    Source live = Source::random;
    bool sharing = true;
    bool closing = false;
    bool store = false;
    // Checked only at the effective viewport's top-left pixel.
    int expect_pixel = -1;  // the value every painted pixel must have, when given
};

Pixels make(Source source, uint32_t seed) {
    switch (source) {
    case Source::uniform_black: return Pixels::uniform(0x0000);
    case Source::uniform_white: return Pixels::uniform(0xFFFF);
    case Source::black_every_third: {
        Pixels p = Pixels::random(seed);
        // The indices run in row-major order (0, 3, 6, …), so the zeros run across line ends.
        for (size_t i = 0; i < p.values.size(); i += 3) p.values[i] = 0x0000;
        return p;
    }
    case Source::random: break;
    }
    // Source::random, and any value not listed, falls out of the switch to a plain random frame.
    return Pixels::random(seed);
}

// The fields are the low 5 bits, the next 6 and the top 5. With s = 0, d = 0xFFFF and fade 32: the
// low field is 31 / 63 × 32 = 15.7, which gives 15; the middle is 63 / 63 × 32 = 32; the top is
// 15. That is the expect_pixel of the fade_32 row.
uint16_t blend(uint16_t s, uint16_t d, int fade) {
    const int red = reference_fade_field(s & 0x1F, d & 0x1F, fade);
    const int green = reference_fade_field((s >> 5) & 0x3F, (d >> 5) & 0x3F, fade);
    const int blue = reference_fade_field(s >> 11, d >> 11, fade);
    return uint16_t(red | green << 5 | blue << 11);
}

uint16_t composite_pixel(const Row& row, uint16_t s, uint16_t d) {
    // The key is tested before the fade, so a keyed viewport ignores its fade. Only a source pixel
    // equal to the key lets the live pixel through.
    if (row.chroma != NO_KEY) return s != row.chroma ? s : d;
    // Fade 0 or below copies the source, 63 keeps the live pixel, and anything between blends the
    // two.
    if (row.fade <= 0) return s;
    if (row.fade == 63) return d;
    return blend(s, d, row.fade);
}

// Display line L shows source row r, or -1.
int source_row(const Viewport& v, int line) {
    if (line < v.y || line >= v.y + v.h || line >= HEIGHT) return -1;
    const int row = v.yo + line - v.y;
    return row >= 0 && row < HEIGHT ? row : -1;
}

Pixels expected_picture(const Row& row, const Pixels& live, const Pixels& system) {
    Pixels out = live;
    // With sharing off or closing, the expected picture is just the live frame.
    if (!row.sharing || row.closing) return out;
    const Viewport& v = row.effective;
    for (int line = 0; line < HEIGHT; ++line) {
        const int r = source_row(v, line);
        if (r < 0) continue;
        // x is not clipped here, so every effective viewport in the table must stay within the 960
        // columns.
        for (int p = 0; p < v.w; ++p) out.at(v.x + p, line) = composite_pixel(row, system.at(v.xo + p, r), live.at(v.x + p, line));
    }
    return out;
}

// The store keeps the live bytes of the viewport's columns on every line, and
// on painted lines of a plain copy the copied bytes.
std::vector<uint8_t> expected_store(const Row& row, const std::vector<uint8_t>& live, const std::vector<uint8_t>& system) {
    // The store starts zeroed, and closing leaves it all zero.
    std::vector<uint8_t> store(BLOCK, 0);
    if (row.closing) return store;
    const Viewport& v = row.effective;
    for (int line = 0; line < HEIGHT; ++line) {
        const size_t at = size_t(line) * LINE + 2 * v.x;
        // The live bytes of the viewport's columns are copied on all 160 lines, including lines
        // the viewport doesn't cover.
        memcpy(&store[at], &live[at], 2 * size_t(v.w));
        const int r = source_row(v, line);
        // Only a plain copy, with no key and no fade, replaces them with the masked source row's
        // bytes.
        if (r >= 0 && row.sharing && row.chroma == NO_KEY && row.fade <= 0)
            memcpy(&store[at], &system[size_t(r) * LINE + 2 * v.xo], 2 * size_t(v.w));
    }
    return store;
}

class CompositeFrame : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        // The library is told the listener's port before it loads from a path inside the temporary
        // folder. The record pointer is taken only after load, followed by the version handshake.
        library = std::make_unique<Sharing_Library>(log.port());
        ASSERT_TRUE(library->load(dir.path("zem").c_str()));
        record = library->get_state();
        library->get_version(HANDSHAKE);
    }

    // Members are destroyed in reverse order, so the library goes before the listener and the
    // folder.
    Temp_Dir dir;
    Udp_Listener log;
    std::unique_ptr<Sharing_Library> library;
    shared_state* record = nullptr;
};

TEST_P(CompositeFrame, MatchesThePictureComputedFromTheRules) {
    const Row& row = GetParam();
    const Pixels system = make(row.system, 1), live = make(row.live, 2);
    const std::vector<uint8_t> system_block = system.masked(), live_block = live.masked();
    // The source goes into whichever buffer front_buffer selects at this moment, which is what the
    // compositor reads.
    memcpy(front_buffer(*record), system_block.data(), BLOCK);
    library->use_shared_buffer(row.sharing ? 1 : 0);
    const Viewport& c = row.call;
    library->viewport(0, 1, c.x, c.y, c.w, c.h, c.xo, c.yo, row.fade);
    // The viewport call takes no chroma, so the key is written straight into the record.
    record->viewports[0].chroma = row.chroma;
    library->set_store_rendered(row.store ? 1 : 0);
    // Closing happens before the frame is sent, so the whole frame runs in the closed state.
    if (row.closing) library->close();

    const std::vector<uint8_t> sent = send_frame(*library, live_block);

    const Pixels got = Pixels::unmasked(sent.data());
    const Pixels want = expected_picture(row, live, system);
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            if (got.at(x, y) != want.at(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << got.at(x, y) << " instead of " << want.at(x, y);
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < HEIGHT; ++y)  // filler bytes go out as they came
        EXPECT_EQ(0, memcmp(&sent[size_t(y) * LINE + 2 * WIDTH], &live_block[size_t(y) * LINE + 2 * WIDTH], LINE - 2 * WIDTH));
    if (row.expect_pixel >= 0) {
        EXPECT_EQ(got.at(row.effective.x, row.effective.y), row.expect_pixel);
    }
    // The source buffer must be unchanged after the frame, just as in the hostile test.
    EXPECT_EQ(0, memcmp(front_buffer(*record), system_block.data(), BLOCK)) << "the shared source changed";
    if (row.store) {
        // Compared byte for byte with expected_store, masked bytes included.
        EXPECT_EQ(0, memcmp(record->store_buf, expected_store(row, live_block, system_block).data(), BLOCK));
    }
}

const Viewport FULL{0, 0, 960, 160, 0, 0};
const Viewport PART{200, 10, 300, 50, 40, 60};

INSTANTIATE_TEST_SUITE_P(
    Rows, CompositeFrame,
    ::testing::Values(
        Row{"full_copy", FULL, FULL, -1},
        Row{"fade_0_copies", FULL, FULL, 0},
        Row{"fade_63_leaves_live_frame", FULL, FULL, 63},
        Row{"fade_32_fields_0_and_31_give_15", FULL, FULL, 32, NO_KEY, Source::uniform_black, Source::uniform_white,
            true, false, false, 15 | 32 << 5 | 15 << 11},
        Row{"fade_17", PART, PART, 17},
        Row{"chroma_key_black", FULL, FULL, -1, 0x0000, Source::black_every_third},
        Row{"chroma_key_ignores_fade", PART, PART, 40, 0x0000, Source::black_every_third},
        Row{"y_150_h_20_stops_at_line_159", {0, 150, 960, 20, 0, 0}, {0, 150, 960, 10, 0, 0}, -1},
        Row{"partial_viewport_with_offsets", PART, PART, -1},
        Row{"odd_x_and_x_offset_stored_even", {101, 10, 200, 30, 7, 20}, {100, 10, 200, 30, 6, 20}, -1},
        Row{"source_rows_past_the_frame", {0, 0, 960, 160, 0, 100}, {0, 0, 960, 160, 0, 100}, -1},
        Row{"source_rows_before_the_frame", {0, 20, 960, 40, 0, -10}, {0, 20, 960, 40, 0, -10}, -1},
        Row{"sharing_off", FULL, FULL, -1, NO_KEY, Source::random, Source::random, false},
        Row{"closing", FULL, FULL, -1, NO_KEY, Source::random, Source::random, true, true},
        Row{"copy_with_store", PART, PART, -1, NO_KEY, Source::random, Source::random, true, false, true},
        Row{"fade_with_store", PART, PART, 20, NO_KEY, Source::random, Source::random, true, false, true},
        Row{"closing_stores_nothing", PART, PART, -1, NO_KEY, Source::random, Source::random, true, true, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Several apps, one plug-in frame: each app's viewport cut from it, in index order.
class CompositeApps : public CompositeFrame {};

TEST_F(CompositeApps, HigherAppIndexPaintsOnTopAndHiddenAppsLeaveTheLiveFrame) {
    const Pixels system = Pixels::random(3), live = Pixels::random(4);
    memcpy(front_buffer(*record), system.masked().data(), BLOCK);
    library->use_shared_buffer(1);
    library->viewport(0, 1, 0, 0, 100, 160, 0, 0, -1);     // columns 0-99 from 0-99
    library->viewport(1, 1, 50, 0, 100, 160, 400, 0, -1);  // columns 50-149 from 400-499, over app 0
    library->viewport(2, 1, 600, 0, 100, 160, 0, 0, -1);
    library->viewport(2, 0, -1, -1, -1, -1, -1, -1, -1);   // hidden again

    const Pixels got = Pixels::unmasked(send_frame(*library, live.masked()).data());

    for (int y = 0; y < HEIGHT; y += 37) {
        EXPECT_EQ(got.at(10, y), system.at(10, y));
        // Column 60 lies in both app 0 and app 1. App 1 wins and shows source column 400 + 10.
        EXPECT_EQ(got.at(60, y), system.at(410, y));
        EXPECT_EQ(got.at(149, y), system.at(499, y));
        // Column 150 is just past both visible apps, and column 650 lies within the hidden app 2.
        EXPECT_EQ(got.at(150, y), live.at(150, y));
        EXPECT_EQ(got.at(650, y), live.at(650, y));
    }
}

TEST_F(CompositeApps, AllAppsHiddenTogetherThenOneShownFullScreen) {
    const Pixels system = Pixels::random(5), live = Pixels::random(6);
    memcpy(front_buffer(*record), system.masked().data(), BLOCK);
    library->use_shared_buffer(1);
    for (int app = 0; app < shared_state::MAX_APPS; ++app) library->viewport(app, 1, 0, 0, 960, 160, 0, 0, -1);
    // App index -1 with show 0 is expected to hide every app at once, which leaves the frame
    // entirely live.
    library->viewport(-1, 0, -1, -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(Pixels::unmasked(send_frame(*library, live.masked()).data()).values, live.values);

    library->viewport(3, 1, 0, 0, 960, 160, 0, 0, -1);
    EXPECT_EQ(Pixels::unmasked(send_frame(*library, live.masked()).data()).values, system.values);
    // Showing app 3 again must leave all the other apps hidden.
    for (int app = 0; app < shared_state::MAX_APPS; ++app) EXPECT_EQ(record->viewports[app].show, app == 3 ? 1u : 0u);
}

}  // namespace
