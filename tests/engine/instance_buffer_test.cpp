// Display instance: which buffer drawing uses and which the display shows,
// the update lock as the controller sees it, modes, matrix slots, fill and move.
#include <cstring>

#include "Engine_Test.h"
#include "notes/Note_Matrix.h"
#include "text/Text_Matrix.h"
#include "host_driver.h"

namespace {

constexpr uint16_t PICTURE_A = 0x1234;
constexpr uint16_t PICTURE_B = 0xABCD;

class Instance_Buffers : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        app = &open_app("Buffers");
        inst = app->engine->get_instance(0);
    }

    // Fills the current matrix's area of the current drawing buffer; a fill
    // value is the pixel with its bytes swapped.
    void draw(uint16_t pixel_value) {
        // The fill value is the pixel with its two bytes swapped: draw(0x1234) passes 0x3412, and
        // pixel() then reads the buffer back as 0x1234.
        const int value = ((pixel_value & 0xFF) << 8) | (pixel_value >> 8);
        // OWN_MODE takes the instance's current mode, so the fill goes into whichever buffer that
        // mode draws into, such as the text pair after text_mode().
        inst->fill_display_buf(Lumadeck_Instance::OWN_MODE, value, false);
    }
    std::vector<uint8_t> refresh() {
        // Expects the refresh to send exactly one frame and returns that frame's bytes, so a test
        // reads what the device was sent.
        return one_frame([&] { app->engine->refresh_display(false, true, false); });
    }
    // Text mode has a pair of buffers, which the lock tests need so that drawing and showing can
    // part.
    void text_mode() { inst->mode(Mode::Text, false); }

    Fake_App* app = nullptr;
    Lumadeck_Instance* inst = nullptr;
};

// --- Buffer choice ---------------------------------------------------------

enum Buf { M, P0, P1, T0, T1 };

// One row of the render table; mode is a plain int so that values past the three modes can be
// listed.
struct Render_Case {
    int mode;
    int which;
    bool other;
    bool locked;  // updates suspended
    Buf expected;
};

TEST_F(Instance_Buffers, BufferChoiceTable) {
    // Expected drawing buffer for each mode (0 Matrix, 1 Push1, 2 Text) and each which; Matrix
    // maps both to its single block.
    const Buf drawing[][2] = {{M, M}, {P0, P1}, {T0, T1}};
    // Maps a buffer pointer back to its Buf name by comparing it against all five blocks; Buf(-1)
    // means it matched none of them.
    auto id = [&](uint8_t* p) {
        const uint8_t* all[] = {inst->get_display_buf(Mode::Matrix, 0), inst->get_display_buf(Mode::Push1, 0),
                                inst->get_display_buf(Mode::Push1, 1), inst->get_display_buf(Mode::Text, 0),
                                inst->get_display_buf(Mode::Text, 1)};
        for (int i = 0; i < 5; ++i)
            if (all[i] == p) return Buf(i);
        return Buf(-1);
    };
    // Five different blocks.
    for (int i = 0; i < 3; ++i)
        for (int w = 0; w < 2; ++w)
            EXPECT_EQ(id(inst->get_display_buf(Mode(i), w)), drawing[i][w]) << "mode " << i << " which " << w;
    // Any non-zero which is buffer 1; any other mode value the text pair.
    EXPECT_EQ(id(inst->get_display_buf(Mode::Push1, 7)), P1);
    // Mode 5 is none of the three modes and still gets the text pair.
    EXPECT_EQ(id(inst->get_display_buf(Mode(5), 1)), T1);
    // Matrix mode has only one block, so which 1 also gives M.
    EXPECT_EQ(id(inst->get_display_buf(Mode::Matrix, 1)), M);

    // The rows fit one rule: start from which (any non-zero counts as 1), flip once for other and
    // once more for a lock; Matrix mode always gives M. For example mode 5, which 3, locked: 1
    // flipped once gives 0, so T0.
    const Render_Case cases[] = {
        {2, 0, false, false, T0}, {2, 0, true, false, T1}, {2, 0, false, true, T1}, {2, 1, false, true, T0},
        {1, 1, false, false, P1}, {1, 1, false, true, P0}, {1, 0, true, false, P1}, {0, 1, true, true, M},
        {0, 0, false, true, M},   {5, 0, true, false, T1}, {5, 3, false, true, T0},
    };
    for (const Render_Case& c : cases) {
        // The lock is simulated only by clearing updating, without touching lock_count, so only
        // the render choice is under test.
        inst->updating = !c.locked;
        EXPECT_EQ(id(inst->get_display_buf_to_render(Mode(c.mode), c.which, c.other)), c.expected)
            << "mode " << c.mode << " which " << c.which << " other " << c.other << " locked " << c.locked;
    }
    // Puts back the unlocked state, so the fixture ends the way it began.
    inst->updating = true;
}

TEST_F(Instance_Buffers, OwnModeAndCurrentBufferFollowTheInstance) {
    inst->mode(Mode::Push1, false);
    // Unlocked Push1 resolves OWN_MODE and CURRENT_BUFFER to Push1 buffer 0.
    EXPECT_EQ(inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER),
              inst->get_display_buf(Mode::Push1, 0));
    inst->mode(Mode::Text, false);
    // In text mode a lock returns false and moves drawing to buffer 1, while rendering keeps
    // reading buffer 0, the picture being shown.
    ASSERT_FALSE(inst->update(Lumadeck_Instance::LOCK));
    EXPECT_EQ(inst->current_buffer, 1);
    EXPECT_EQ(inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER),
              inst->get_display_buf(Mode::Text, 1));
    EXPECT_EQ(inst->get_display_buf_to_render(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER, false),
              inst->get_display_buf(Mode::Text, 0));
}

// --- The update lock on the device ------------------------------------------

TEST_F(Instance_Buffers, LockedDrawingShowsOnlyAtUnlock) {
    text_mode();
    draw(PICTURE_A);
    // Without a lock, a refresh sends what was just drawn.
    EXPECT_EQ(pixel(refresh(), 10, 10), PICTURE_A);

    // Taking the lock returns false and sends nothing.
    EXPECT_FALSE(app->engine->update(0, Lumadeck_Instance::LOCK));
    // Under the lock this goes into buffer 1, which the device does not show.
    draw(PICTURE_B);
    // The device still shows A while the lock holds.
    EXPECT_EQ(pixel(refresh(), 10, 10), PICTURE_A);

    // The unlock returns true and sends one frame by itself, with no separate refresh needed.
    std::vector<uint8_t> shown = one_frame([&] { EXPECT_TRUE(app->engine->update(0, Lumadeck_Instance::UNLOCK)); });
    EXPECT_EQ(pixel(shown, 10, 10), PICTURE_B);
    // The last pixel of the screen shows that B covers the whole area, not only its first pixel.
    EXPECT_EQ(pixel(shown, 959, 159), PICTURE_B);
}

TEST_F(Instance_Buffers, NestedLocksHoldUntilTheLastUnlock) {
    text_mode();
    draw(PICTURE_A);
    // Sends A first, so the device's picture is known before the locks are taken.
    refresh();
    EXPECT_FALSE(app->engine->update(0, Lumadeck_Instance::LOCK));
    EXPECT_FALSE(app->engine->update(0, Lumadeck_Instance::LOCK));
    draw(PICTURE_B);
    // The first of the two unlocks returns false and sends no frame, because one lock is still
    // counted.
    EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(app->engine->update(0, Lumadeck_Instance::UNLOCK)); }));
    EXPECT_EQ(inst->lock_count, 1);
    // A refresh under the remaining lock still sends A.
    EXPECT_EQ(pixel(refresh(), 0, 0), PICTURE_A);
    std::vector<uint8_t> shown = one_frame([&] { EXPECT_TRUE(app->engine->update(0, Lumadeck_Instance::UNLOCK)); });
    EXPECT_EQ(pixel(shown, 0, 0), PICTURE_B);
    // Only the last unlock sets updating again.
    EXPECT_TRUE(bool(inst->updating));
}

TEST_F(Instance_Buffers, UnlockAndResetWithoutLockChangeNothingOtherValuesResumeAtOnce) {
    inst->mode(Mode::Text, false);
    for (int how : {Lumadeck_Instance::UNLOCK, Lumadeck_Instance::RESET})
        EXPECT_TRUE(no_frame([&] { EXPECT_FALSE(app->engine->update(0, how)); })) << how;
    // The drawing buffer has stayed 0 because no lock ever moved it.
    EXPECT_EQ(inst->current_buffer, 0);
    // Any other value refreshes every slot matrix and counts as resumed.
    one_frame([&] { EXPECT_TRUE(app->engine->update(0, 5)); });

    // Two locks are taken here, so the RESET below must drop both of them.
    EXPECT_FALSE(inst->update(Lumadeck_Instance::LOCK));
    EXPECT_FALSE(inst->update(Lumadeck_Instance::LOCK));
    // A single RESET clears every counted lock and returns true, as a final unlock would.
    EXPECT_TRUE(inst->update(Lumadeck_Instance::RESET));
    EXPECT_EQ(inst->lock_count, 0);
    EXPECT_TRUE(bool(inst->updating));
}

TEST_F(Instance_Buffers, LockInMatrixModeNeitherFreezesNorTouchesThePairs) {
    // Mode Matrix has one buffer: the lock has nothing to copy (a copy of a
    // buffer onto itself would overlap) and nothing to freeze.
    one_frame([&] { app->engine->fill(0, 0x1F00); });
    // In Matrix mode the lock still returns false and is counted, but current_buffer stays 0.
    EXPECT_FALSE(app->engine->update(0, Lumadeck_Instance::LOCK));
    EXPECT_EQ(inst->current_buffer, 0);
    // A fill under this lock still sends a frame at once; 0xE007 shows as 0x07E0, its bytes
    // swapped.
    std::vector<uint8_t> shown = one_frame([&] { app->engine->fill(0, 0xE007); });
    EXPECT_EQ(pixel(shown, 5, 5), 0x07E0);

    // The text pair keeps its current buffer for when the mode changes.
    inst->mode(Mode::Text, false);
    // With the lock still counted, text drawing goes to buffer 0, not 1: the lock taken in Matrix
    // mode did not move the text pair.
    EXPECT_EQ(inst->get_display_buf(Lumadeck_Instance::OWN_MODE, Lumadeck_Instance::CURRENT_BUFFER),
              inst->get_display_buf(Mode::Text, 0));
    // The unlock still returns true and ends the lock taken in Matrix mode.
    EXPECT_TRUE(app->engine->update(0, Lumadeck_Instance::UNLOCK));
}

// A lock that arrives while the matrices refresh at resume: the stand-in
// rasteriser takes it from inside the refresh.
struct Lock_From_Refresh {
    // The instance the hook locks from inside the rasteriser.
    Lumadeck_Instance* inst = nullptr;
    // Set just before the unlock, so that nothing rasterised earlier takes the lock.
    bool armed = false;
};

// Has the text rasteriser's signature; every argument but the context is ignored.
void lock_while_drawing(void* ctx, unsigned char*, long, long, long, const char*, const float*, long, double,
                        const float*) {
    auto* hook = static_cast<Lock_From_Refresh*>(ctx);
    if (!hook->armed) return;
    // Disarmed before locking, so a second cell rasterised in the same refresh takes no second
    // lock.
    hook->armed = false;
    hook->inst->update(Lumadeck_Instance::LOCK);
}

TEST_F(Instance_Buffers, LockTakenWhileResumeRefreshesStaysInForce) {
    inst->mode(Mode::Text, false);
    Lock_From_Refresh hook{inst, false};
    // Installs the hook for the text cells that the unlock's refresh will draw.
    host_set_text_rasteriser(lock_while_drawing, &hook);
    ASSERT_FALSE(inst->update(Lumadeck_Instance::LOCK));
    Text_Cell* cell = inst->get_matrix(0)->get_cell(0, 0);
    cell->text = "A";
    // Marked dirty so that the refresh at unlock rasterises the cell and so calls the hook.
    cell->dirty = true;
    hook.armed = true;

    // The unlock itself returns true, yet the lock taken during its refresh stays: lock_count 1
    // and updating false.
    EXPECT_TRUE(inst->update(Lumadeck_Instance::UNLOCK));
    // Removed at once, so later text drawing runs without the hook.
    host_set_text_rasteriser(nullptr, nullptr);

    EXPECT_FALSE(hook.armed);
    EXPECT_EQ(inst->lock_count, 1);
    EXPECT_FALSE(bool(inst->updating));
    // One more unlock releases the lock that was taken from inside the refresh.
    EXPECT_TRUE(inst->update(Lumadeck_Instance::UNLOCK));
    EXPECT_TRUE(bool(inst->updating));
}

// --- Modes -----------------------------------------------------------------

TEST_F(Instance_Buffers, EveryModeStartsBlackAndKeepsItsLastPicture) {
    // Modes 0 to 2 are Matrix, Push1 and Text; the first switch to each sends one frame of
    // BLOCK_BYTES zero bytes.
    for (int m : {0, 1, 2}) {
        std::vector<uint8_t> shown = one_frame([&] { app->engine->mode(0, Mode(m), false); });
        EXPECT_EQ(shown, std::vector<uint8_t>(Push2_Frame::BLOCK_BYTES, 0)) << "mode " << m;
    }
    draw(PICTURE_A);  // into the text pair
    app->out.clear();
    one_frame([&] { app->engine->mode(0, Mode::Push1, false); });
    // Coming back to Text sends the text pair's picture again, as it was drawn before leaving.
    std::vector<uint8_t> back = one_frame([&] { app->engine->mode(0, Mode::Text, false); });
    EXPECT_EQ(pixel(back, 100, 100), PICTURE_A);
    EXPECT_EQ(inst->mode(), Mode::Text);
}

// --- Matrix slots ------------------------------------------------------------

TEST_F(Instance_Buffers, MatrixSlotsOutsideZeroToThreeYieldNone) {
    // Slots both above 3 and below 0; none of them may change current_matrix away from 0.
    for (int slot : {4, -2, -1, 100}) {
        EXPECT_EQ(inst->create_text_matrix(inst->name, slot, false), nullptr) << slot;
        EXPECT_EQ(inst->current_matrix, 0);
    }
    Text_Matrix* two = inst->create_text_matrix(inst->name, 2, false);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(inst->current_matrix, 2);
    // A new matrix has one cell across and takes the slot number as its id.
    EXPECT_EQ(two->cells_x, 1);
    EXPECT_EQ(two->id, 2);
    // An occupied slot keeps its matrix.
    EXPECT_EQ(inst->create_text_matrix(inst->name, 2, false), two);
    // Asking for slot 0 again returns its existing matrix and makes slot 0 current again.
    EXPECT_EQ(inst->create_text_matrix(inst->name, 0, false), inst->get_matrix(0));
    EXPECT_EQ(inst->current_matrix, 0);
    // A note matrix in an empty slot; an occupied slot stays what it is.
    Text_Matrix* notes = inst->create_text_matrix(inst->name, 3, true);
    ASSERT_NE(notes, nullptr);
    // The last argument true made a Note_Matrix, which also starts one cell wide with the slot as
    // id.
    EXPECT_NE(dynamic_cast<Note_Matrix*>(notes), nullptr);
    EXPECT_EQ(notes->cells_x, 1);
    EXPECT_EQ(notes->id, 3);
    EXPECT_EQ(inst->current_matrix, 3);
    // Slot 2 is occupied by a text matrix, so asking for a note matrix there returns that text
    // matrix unchanged.
    EXPECT_EQ(dynamic_cast<Note_Matrix*>(inst->create_text_matrix(inst->name, 2, true)), nullptr);
    // Worked value for the arguments 3, 2, 4: (2 * 960 + 3) * 4 = 7692.
    EXPECT_EQ(Lumadeck_Instance::get_matrix_index(3, 2, 4), (2 * 960 + 3) * 4);
}

TEST_F(Instance_Buffers, ReleaseKeepsThePush1Matrix) {
    inst->release_matrixes();
    // Every one of the MATRIX_SLOTS slots is emptied by the release.
    for (int slot = 0; slot < Lumadeck_Instance::MATRIX_SLOTS; ++slot) EXPECT_EQ(inst->get_matrix(slot), nullptr);
    // The Push1 matrix is held apart from the slots and survives the release.
    EXPECT_NE(inst->get_p1_matrix(), nullptr);
    // Without a current matrix, area operations have no area.
    inst->mode(Mode::Text, false);
    inst->fill_display_buf(Lumadeck_Instance::OWN_MODE, 0x1234, false);
    // With no current matrix the fill has no area, so the display is not marked updated.
    EXPECT_FALSE(bool(inst->display_updated));
}

// --- Fill --------------------------------------------------------------------

TEST_F(Instance_Buffers, FillValuesAreThePixelWithItsBytesSwapped) {
    std::vector<uint8_t> shown = one_frame([&] { app->engine->fill(0, 0xF800); });
    // The value's high byte comes first in the frame: bytes F8 then 00 at pixel (17, 3).
    const uint8_t* p = shown.data() + Push2_Frame::offset(17, 3);
    EXPECT_EQ(p[0], 0xF8);
    EXPECT_EQ(p[1], 0x00);
    // The whole matrix buffer, filler bytes included.
    const uint8_t* filler = shown.data() + Push2_Frame::offset(0, 7) + Push2_Frame::PIXEL_BYTES;
    EXPECT_EQ(filler[0], 0xF8);
    EXPECT_EQ(filler[127], 0x00);
}

TEST_F(Instance_Buffers, AreaFillPastTheScreenEdgeChangesOnlyOnScreenPixels) {
    inst->mode(Mode::Text, false);
    Text_Matrix& m = *inst->get_matrix(0);
    // An area the layout would not make: the fill must still stay on the screen.
    m.x_offs = 900, m.y_offs = 120, m.total_w = 200, m.total_h = 100;
    draw(PICTURE_A);
    const uint8_t* buf = inst->get_display_buf(Mode::Text, 0);
    EXPECT_EQ(pixel(buf, 900, 120), PICTURE_A);
    EXPECT_EQ(pixel(buf, 959, 159), PICTURE_A);
    // Just left of the area, so it must stay black.
    EXPECT_EQ(pixel(buf, 899, 159), 0);
    EXPECT_EQ(pixel(buf, 0, 0), 0);
    // The display is still marked updated although part of the area was clipped.
    EXPECT_TRUE(bool(inst->display_updated));
}

TEST_F(Instance_Buffers, AreaFillKeepsTheFixedLeftColumnsAndTopRows) {
    inst->mode(Mode::Text, false);
    Text_Matrix& m = *inst->get_matrix(0);
    // One fixed column at the left and two fixed rows at the top of matrix 0.
    m.fixed_left = 1;
    m.fixed_top = 2;
    // 0x3412 is the pixel 0x1234 with its bytes swapped.
    inst->fill_display_buf(Lumadeck_Instance::OWN_MODE, 0x3412, true);
    const uint8_t* buf = inst->get_display_buf(Mode::Text, 0);
    // The last pixel of the fixed column and the last pixel of the second fixed row stay black;
    // the first corner outside them gets the fill.
    EXPECT_EQ(pixel(buf, m.pitch_x - 1, 159), 0);
    EXPECT_EQ(pixel(buf, 959, 2 * m.pitch_y - 1), 0);
    EXPECT_EQ(pixel(buf, m.pitch_x, 2 * m.pitch_y), 0x1234);
}

// --- Move --------------------------------------------------------------------

class Instance_Move : public Instance_Buffers {
protected:
    void SetUp() override {
        Instance_Buffers::SetUp();
        // Every move test works on slot matrix 0 in text mode and reads text buffer 0.
        inst->mode(Mode::Text, false);
        m = inst->get_matrix(0);
        buf = inst->get_display_buf(Mode::Text, 0);
        // One marker pixel per cell, so a move can be read cell by cell.
        paint_markers();
    }
    void paint_markers() {
        for (int r = 0; r < m->cells_y; ++r)
            for (int c = 0; c < m->cells_x; ++c) put_pixel(buf, marker_x(c), marker_y(r), marker(c, r));
    }
    // Three pixels in from the cell's corner, clear of its edges.
    int marker_x(int c) const { return c * m->pitch_x + 3; }
    int marker_y(int r) const { return r * m->pitch_y + 3; }
    // Distinct while both c and r stay below 16; cell (2, 3), for example, gets 0x123.
    static uint16_t marker(int c, int r) { return uint16_t(0x100 + c * 16 + r); }
    uint16_t at(int c, int r) const { return pixel(buf, marker_x(c), marker_y(r)); }

    Text_Matrix* m = nullptr;
    uint8_t* buf = nullptr;
};

TEST_F(Instance_Move, RightByOneCellBlanksTheFirstColumn) {
    // Moves by whole cells: one to the right, none down.
    inst->move_display_buf(Lumadeck_Instance::OWN_MODE, 1, 0);
    for (int r = 0; r < m->cells_y; ++r) {
        // Column 0 has no source to its left, so it turns black.
        EXPECT_EQ(at(0, r), 0);
        for (int c = 1; c < m->cells_x; ++c) EXPECT_EQ(at(c, r), marker(c - 1, r)) << c << "," << r;
    }
}

TEST_F(Instance_Move, LeftAndUpTakeFromTheRightAndBelow) {
    // Two cells left and one up: cell (c, r) takes the marker of cell (c + 2, r + 1).
    inst->move_display_buf(Lumadeck_Instance::OWN_MODE, -2, -1);
    const int last_row = m->cells_y - 1, cols = m->cells_x;
    for (int r = 0; r < last_row; ++r) {
        for (int c = 0; c < cols - 2; ++c) EXPECT_EQ(at(c, r), marker(c + 2, r + 1)) << c << "," << r;
        // The last column's source lies past the right edge, so it is black.
        EXPECT_EQ(at(cols - 1, r), 0);
    }
    // The last row's source lies below the grid: black there.
    EXPECT_EQ(at(0, last_row), 0);
}

TEST_F(Instance_Move, FixedColumnsAndRowsStayAndMaySupplyPixels) {
    m->fixed_left = 1;
    m->fixed_top = 1;
    inst->move_display_buf(Lumadeck_Instance::OWN_MODE, 1, 1);
    // The fixed top row and left column keep their markers through the move.
    for (int c = 0; c < m->cells_x; ++c) EXPECT_EQ(at(c, 0), marker(c, 0));
    for (int r = 0; r < m->cells_y; ++r) EXPECT_EQ(at(0, r), marker(0, r));
    // Column 1 takes the pixels of the fixed column 0 (which did not move down).
    EXPECT_EQ(at(1, 1), marker(0, 1));
    // A cell clear of the fixed ones takes from one cell left and one up: (3, 4) shows (2, 3).
    EXPECT_EQ(at(3, 4), marker(2, 3));
}

TEST_F(Instance_Move, ByMoreThanTheScreenLeavesTheRegionBlack) {
    // 100 cells is more than the grid is wide, so every cell of row 2 turns black.
    inst->move_display_buf(Lumadeck_Instance::OWN_MODE, 100, 0);
    for (int c = 0; c < m->cells_x; ++c) EXPECT_EQ(at(c, 2), 0);
    // The markers are painted again, so the upward move starts from a full grid.
    paint_markers();
    inst->move_display_buf(Lumadeck_Instance::OWN_MODE, 0, -100);
    EXPECT_EQ(at(4, 4), 0);
}

}  // namespace
