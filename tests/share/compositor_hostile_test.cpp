// Records and transfers that no well-behaved writer produces: the step must
// neither read nor write outside the transfer or the record (guard bytes on
// both, and the sanitizers), nor change the shared source, and must still do
// the sound thing with what it can use.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "Frame_Compositor.h"
#include "Share_Test_Support.h"

namespace {

// These are transfer guards only: 64 bytes of 0x5A on each side of every copied transfer, separate
// from Guarded_Record's own guards.
constexpr size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0x5A;

// One transfer's bytes with guard bytes on both sides.
struct Guarded_Transfer {
    // data() points at the first copied byte, and the length bytes after it are the transfer
    // proper.
    explicit Guarded_Transfer(const uint8_t* from, size_t length)
        : bytes(length + 2 * GUARD, GUARD_BYTE), length(length) {
        memcpy(data(), from, length);
    }
    uint8_t* data() { return bytes.data() + GUARD; }
    bool guards_intact() const {
        for (size_t i = 0; i < GUARD; ++i)
            if (bytes[i] != GUARD_BYTE || bytes[GUARD + length + i] != GUARD_BYTE) return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t length;
};

struct Outcome {
    std::vector<uint8_t> sent;  // every transfer's bytes, one after another
    // live is the input before any step ran. source is the pixels of the render buffer selected
    // after spoil.
    const std::vector<uint8_t>* live;
    const Pixels* source;       // the buffer the step should have read
};

struct Hostile_Row {
    const char* name;
    std::function<void(shared_state&)> spoil;
    // The defaults describe a well-formed frame: CHUNKS transfers of CHUNK bytes, preceded by the
    // header.
    int length = int(CHUNK);
    int transfers = CHUNKS;
    std::function<void(const Outcome&)> check;
};

void viewport(shared_state& r, int x, int y, int w, int h, int xo, int yo, int fade = -1) {
    // Overwrites app slot 0 completely. fade defaults to -1, which the fade rows treat as no fade.
    r.viewports[0] = zem_viewport{x, y, w, h, xo, yo, 0xFFFF, 0, fade, 1, 0};
}

// Decodes one pixel of the sent bytes using the offset-based mask, just as Pixels::unmasked does
// for a whole block.
uint16_t sent_pixel(const Outcome& o, int x, int y) {
    const size_t i = size_t(y) * LINE + 2 * x;
    return uint16_t((o.sent[i] ^ WIRE_MASK[i % 4]) | (o.sent[i + 1] ^ WIRE_MASK[(i + 1) % 4]) << 8);
}

// The sent bytes equal the input byte for byte, meaning the step painted nothing.
void expect_unchanged(const Outcome& o) { EXPECT_TRUE(o.sent == *o.live); }

class HostileRecord : public ::testing::TestWithParam<Hostile_Row> {};

TEST_P(HostileRecord, StaysWithinTransferAndRecord) {
    const Hostile_Row& row = GetParam();
    Guarded_Record record;
    const Pixels buffer0 = Pixels::random(10), buffer1 = Pixels::random(11);
    const std::vector<uint8_t> masked0 = buffer0.masked(), masked1 = buffer1.masked();
    memcpy(record->render_buf[0], masked0.data(), BLOCK);
    memcpy(record->render_buf[1], masked1.data(), BLOCK);
    record->use_zem = 1;
    record->store_rendered = 1;
    row.spoil(*record);
    // This is read after spoil, so a spoiled g_render_buf of 7 makes buffer 1 the expected source.
    const bool from_1 = record->g_render_buf != 0;

    std::vector<uint8_t> live = Pixels::random(12).masked();
    // Sizes the input to length × transfers. 5000-byte rows get 5000 × CHUNKS bytes, and the
    // 25-transfer row gets 5 × CHUNK bytes of 0x33 past the frame.
    live.resize(size_t(row.length) * size_t(row.transfers), 0x33);
    Frame_Compositor compositor;
    const Header_Bytes header = frame_header();
    if (row.transfers == CHUNKS)
        compositor.step(record.get(), false, Guarded_Transfer(header.data(), header.size()).data(), int(header.size()));
    Outcome outcome{{}, &live, from_1 ? &buffer1 : &buffer0};
    for (int k = 0; k < row.transfers; ++k) {
        // Every transfer gets its own guarded copy, so an overrun shows up in this transfer's
        // guards instead of landing in live.
        Guarded_Transfer transfer(live.data() + size_t(k) * size_t(row.length), size_t(row.length));
        compositor.step(record.get(), false, transfer.data(), row.length);
        // ASSERT ends the test at the first overrun, and later transfers are not sent.
        ASSERT_TRUE(transfer.guards_intact()) << "transfer " << k;
        outcome.sent.insert(outcome.sent.end(), transfer.data(), transfer.data() + row.length);
    }

    EXPECT_TRUE(record.guards_intact());
    // Both render buffers must still hold what was written: the step reads the shared source but
    // must not write it.
    EXPECT_EQ(0, memcmp(record->render_buf[0], masked0.data(), BLOCK));
    EXPECT_EQ(0, memcmp(record->render_buf[1], masked1.data(), BLOCK));
    row.check(outcome);
}

// Every row runs under its own name. The last row sends CHUNK + 1-byte transfers and checks only
// the guards and the untouched render buffers.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileRecord,
    ::testing::Values(
        Hostile_Row{"x_100_w_960_stops_at_the_right_edge", [](shared_state& r) { viewport(r, 100, 0, 960, 160, 0, 0); },
                    int(CHUNK), CHUNKS,
                    [](const Outcome& o) {
                        // Column 99 keeps the live frame, column 100 shows source column 0, and
                        // column 959 shows source column 859. The 960-wide viewport is therefore
                        // cut after 860 columns.
                        EXPECT_EQ(sent_pixel(o, 99, 5), Pixels::unmasked(o.live->data()).at(99, 5));
                        EXPECT_EQ(sent_pixel(o, 100, 5), o.source->at(0, 5));
                        EXPECT_EQ(sent_pixel(o, 959, 159), o.source->at(859, 159));
                    }},
        Hostile_Row{"x_offset_958_w_960_copies_one_pixel", [](shared_state& r) { viewport(r, 0, 0, 960, 160, 958, 0); },
                    int(CHUNK), CHUNKS,
                    [](const Outcome& o) {
                        // Offset 958 leaves only source columns 958 and 959, so display column 2
                        // is live again.
                        EXPECT_EQ(sent_pixel(o, 0, 7), o.source->at(958, 7));
                        EXPECT_EQ(sent_pixel(o, 1, 7), o.source->at(959, 7));
                        EXPECT_EQ(sent_pixel(o, 2, 7), Pixels::unmasked(o.live->data()).at(2, 7));
                    }},
        Hostile_Row{"negative_w_paints_nothing", [](shared_state& r) { viewport(r, 0, 0, -50, 160, 0, 0); },
                    int(CHUNK), CHUNKS, expect_unchanged},
        Hostile_Row{"negative_x_and_odd_negative_x_offset_start_at_0",
                    [](shared_state& r) { viewport(r, -300, 0, 960, 160, -7, 0); }, int(CHUNK), CHUNKS,
                    [](const Outcome& o) { EXPECT_EQ(sent_pixel(o, 959, 80), o.source->at(959, 80)); }},
        Hostile_Row{"odd_x_in_the_record_is_taken_even", [](shared_state& r) { viewport(r, 5, 0, 10, 160, 3, 0); },
                    int(CHUNK), CHUNKS,
                    [](const Outcome& o) { EXPECT_EQ(sent_pixel(o, 4, 9), o.source->at(2, 9)); }},
        Hostile_Row{"fade_200_is_taken_as_63", [](shared_state& r) { viewport(r, 0, 0, 960, 160, 0, 0, 200); },
                    int(CHUNK), CHUNKS, expect_unchanged},
        Hostile_Row{"fade_minus_9_is_taken_as_none",
                    [](shared_state& r) { viewport(r, 0, 0, 960, 160, 0, 0, -9); }, int(CHUNK), CHUNKS,
                    [](const Outcome& o) { EXPECT_EQ(Pixels::unmasked(o.sent.data()).values, o.source->values); }},
        Hostile_Row{"g_render_buf_7_shows_buffer_1_and_swaps_to_0",
                    [](shared_state& r) {
                        viewport(r, 0, 0, 960, 160, 0, 0);
                        r.g_render_buf = 7;
                        r.buffer_filled = 1;
                    },
                    int(CHUNK), CHUNKS,
                    [](const Outcome& o) { EXPECT_EQ(Pixels::unmasked(o.sent.data()).values, o.source->values); }},
        Hostile_Row{"lines_and_rows_at_int_limits",
                    [](shared_state& r) {
                        viewport(r, 0, INT_MAX, 960, INT_MAX, 0, 0);
                        r.viewports[1] = zem_viewport{0, INT_MIN, 960, INT_MAX, 0, INT_MAX, 0xFFFF, 0, -1, 1, 0};
                        r.viewports[2] = zem_viewport{INT_MAX, 0, INT_MAX, 160, INT_MIN, INT_MIN, 0xFFFF, 0, INT_MIN, 1, 0};
                    },
                    int(CHUNK), CHUNKS, expect_unchanged},
        Hostile_Row{"short_transfer_paints_only_its_whole_lines",
                    [](shared_state& r) { viewport(r, 0, 0, 960, 160, 0, 0); }, 5000, CHUNKS,
                    [](const Outcome& o) {
                        // With 5000-byte transfers the first holds lines 0 and 1 whole; the
                        // rest of the frame's bytes arrive at offsets the step takes for line 0 of later chunks.
                        EXPECT_EQ(sent_pixel(o, 3, 0), o.source->at(3, 0));
                        EXPECT_EQ(sent_pixel(o, 3, 1), o.source->at(3, 1));
                        // The rest of the first transfer after two lines is a partial line and
                        // goes out unchanged.
                        EXPECT_EQ(0, memcmp(o.sent.data() + 2 * LINE, o.live->data() + 2 * LINE, 5000 - 2 * LINE));
                    }},
        Hostile_Row{"25_transfers_without_header_touch_nothing_past_the_frame",
                    [](shared_state& r) { viewport(r, 0, 0, 960, 160, 0, 0); }, int(CHUNK), 25,
                    [](const Outcome& o) {
                        // The frame's own transfers are still painted even though no header came
                        // first.
                        EXPECT_EQ(sent_pixel(o, 0, 0), o.source->at(0, 0));
                        // The five transfers past BLOCK must come out byte for byte as they went
                        // in.
                        EXPECT_EQ(0, memcmp(o.sent.data() + BLOCK, o.live->data() + BLOCK, 5 * CHUNK));
                    }},
        Hostile_Row{"odd_length_transfers", [](shared_state& r) { viewport(r, 0, 0, 960, 160, 0, 0); }, int(CHUNK) + 1,
                    CHUNKS, [](const Outcome&) {}}),
    [](const ::testing::TestParamInfo<Hostile_Row>& info) { return std::string(info.param.name); });

}  // namespace
