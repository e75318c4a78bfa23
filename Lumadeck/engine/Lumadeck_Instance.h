// The drawing state of one app on the display: its display mode, the five
// frame buffers everything of the app is drawn into, its text matrices and
// the update lock that lets an app compose several changes and show them at
// once.
//
// Buffers (each a pixel block of the display frame, black at the start):
//   Mode::Matrix  matrix_buf alone: drawing and display share it;
//   Mode::Push1   the Push 1 pair, mode_bufs[0][0] and [1][0];
//   other modes   the text pair, mode_bufs[0][1] and [1][1].
// Drawing goes into buffer current_buffer of a pair; while the update lock
// holds, the display shows the other one, frozen at the state of the lock.
//
// Threads: drawing operations (fill, move, matrix, snapshot) take no lock.
// `mutex` guards the update lock's bookkeeping and the copy at the first
// lock; the engine holds it while it refreshes the matrices. Every operation
// that refreshes matrices enters the host's critical region first (see
// Critical_Region.h for the lock order).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Lumadeck.h"
#include "push1/Push1_Sysex.h"
#include "Push2_Frame.h"
#include "Zeroed_Block.h"

class AtomList;
class IMAX_Lumadeck_Output;
class Text_Matrix;

class Lumadeck_Instance {
public:
    static constexpr int MATRIX_SLOTS = 4;
    // Arguments standing for "the instance's own mode" and "the current buffer".
    static constexpr Lumadeck::Mode OWN_MODE = static_cast<Lumadeck::Mode>(-1);
    static constexpr int CURRENT_BUFFER = -1;
    // Slot argument of matrix and capture: the whole screen of matrix_buf.
    static constexpr int WHOLE_SCREEN = -1;
    // Values of update(how).
    static constexpr int LOCK = 0, UNLOCK = 1, RESET = 2;
    // Where snapshot() with an empty name writes the shown frame as C source
    // text; the environment variable names another file.
    static constexpr const char* SNAPSHOT_PATH = "/tmp/zem_snapshot.h";
    static constexpr const char* SNAPSHOT_PATH_ENV = "ZEM_SNAPSHOT_PATH";

    // With p1 the instance has a Push 1 matrix. An empty name takes the
    // engine's app name, or "Push2" without one.
    Lumadeck_Instance(Lumadeck* engine, int index, const std::string& name, bool p1);
    ~Lumadeck_Instance();
    Lumadeck_Instance(const Lumadeck_Instance&) = delete;
    Lumadeck_Instance& operator=(const Lumadeck_Instance&) = delete;

    // Deletes the slot matrices; the Push 1 matrix stays.
    void release_matrixes();

    // The buffer that drawing uses: mode Matrix has one buffer, Push1 and
    // the other modes a pair each, chosen by which (0 or non-zero).
    uint8_t* get_display_buf(Lumadeck::Mode mode, int which);
    // The buffer the display shows: the drawing buffer while updates run,
    // else (or with other) the other buffer of the pair.
    uint8_t* get_display_buf_to_render(Lumadeck::Mode mode, int which, bool other);
    // Until the instance is made nothing has drawn into its buffers: they
    // are all zero, and a fill with zero has nothing to change.
    bool buffers_still_zero() const { return !made; }

    // The engine's output, a silent one without an engine.
    IMAX_Lumadeck_Output* output() const;

    Lumadeck::Mode mode() const { return m_mode; }
    void mode(Lumadeck::Mode mode, bool force);

    // Makes the slot current, creating its matrix when it is empty; null for
    // a slot outside 0..3 (current_matrix then stays).
    Text_Matrix* create_text_matrix(const std::string& name, int slot, bool note);
    // The Push 1 matrix in mode Push1 (OWN_MODE: the instance's mode), else
    // the matrix in slot current_matrix.
    Text_Matrix* get_text_matrix(Lumadeck::Mode mode) const;
    Text_Matrix* get_matrix(int slot) const;
    Text_Matrix* get_p1_matrix() const { return p1_matrix.get(); }

    // Fills the current matrix's area; with keep_fixed its fixed left
    // columns and top rows keep their pixels. value: a colour value (the
    // pixel with its two bytes swapped).
    void clear_display_buf(Lumadeck::Mode mode, bool keep_fixed);
    void fill_display_buf(Lumadeck::Mode mode, int value, bool keep_fixed);
    // Writes the value into every two-byte unit of matrix_buf, filler included.
    void fill(int value);
    // Scrolls the pixels of the current matrix's moving region by whole cells.
    void move_display_buf(Lumadeck::Mode mode, int dx, int dy);

    // Converts matrix data into a buffer. planes 1: finished pixels, 160
    // rows of 1920 bytes (307,200 bytes read). planes 3 and 4: a 960-wide
    // char matrix read from its top-left corner, at most 960 x 160 pixels
    // (960 x 160 x planes bytes at most); 4 planes are alpha, red, green,
    // blue, 3 planes red, green, blue, and with bgr blue, green, red. Slot
    // WHOLE_SCREEN: all of matrix_buf; slot 0..3: that text matrix's area of
    // the current drawing buffer. The caller vouches for the data's size.
    void matrix(const uint8_t* data, int planes, int slot, bool bgr);
    // As matrix with blue, green, red order; with WHOLE_SCREEN the area is
    // w x h at the top left.
    void capture(const uint8_t* data, int planes, int w, int h, int slot);
    // An empty name writes the shown frame as source text to the snapshot
    // file; otherwise into the 960 x 160 4-plane char matrix of that name,
    // as alpha, red, green, blue. True when something was written.
    bool snapshot(const char* name);

    // The update lock: LOCK, UNLOCK, RESET; any other value resumes at
    // once. True when updates resumed (the engine then refreshes).
    bool update(int how);
    // Refreshes every matrix; true when any drew.
    bool update_matrixes(bool timer, bool force, const std::string& caller);
    bool redraw(bool force);
    // One highlight pulse step of every slot matrix; true when any drew.
    bool update_timers_2();
    void dump();

    // Byte offset of pixel (x, y) in a 960-wide matrix of one-byte planes.
    static int get_matrix_index(int x, int y, int planes);

    // The message grammars. text: keywords, cell triples and Push 1 line
    // pairs, written into the current matrix; prop: a property keyword for
    // the current slot matrix ("dims" handled here); note: note lists for
    // a note matrix. has_index: the first atom is a matrix slot, which
    // becomes current. True when the display should be refreshed.
    bool text(const AtomList& list, bool has_index);
    bool note(const AtomList& list, bool has_index);
    bool prop(const AtomList& list);
    // A Push 1 display sysex list (one atom per byte) in mode Push1: writes
    // or clears one line. True when the display is to be refreshed.
    bool sysex(const AtomList& list);
    // Paints a Push 1 control-code glyph into the current matrix's place in
    // the current drawing buffer.
    bool render_p1_char(int col, int row, int index, unsigned char code);

    Lumadeck* const engine;
    const int index;
    std::string name;
    // True while screen updates run, false while the update lock holds.
    std::atomic<bool> updating{true};
    int lock_count = 0;
    // Pixels were written outside a text matrix refresh; the engine's
    // refresh reads and clears it.
    std::atomic<bool> display_updated{false};
    int current_matrix = 0;
    int current_buffer = 0;
    // Guards the update lock; held by the engine while it refreshes the matrices.
    std::mutex mutex;

private:
    using Frame_Buffer = std::array<uint8_t, Push2_Frame::BLOCK_BYTES>;
    static constexpr int PUSH1_PAIR = 0;
    static constexpr int TEXT_PAIR = 1;

    // The screen rectangle a conversion writes.
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Byte positions of red, green and blue within one source pixel.
    struct Channels {
        int r, g, b;
    };

    struct Text_Call;

    static std::string app_name(const Lumadeck* engine, const std::string& name);
    Text_Matrix* select_slot(const Text_Call& call, long at, const char* op, bool note);
    bool keyword_args(const Text_Call& call, const char* keyword, long needed);
    bool text_keyword(const Text_Call& call, Text_Matrix& m, bool& result);
    void clear_cells(Text_Matrix& m);
    void switch_geometry(Text_Matrix& m, bool p1_wide);
    bool show_cells(Text_Matrix& m, const char* caller);
    bool cell_triples(const Text_Call& call, Text_Matrix& m);
    bool p1_line_pairs(const Text_Call& call, Text_Matrix& m);
    bool prop_dims(const Text_Call& call, long k, Text_Matrix& m);
    void write_p1_block(Text_Matrix& m, const Push1_Sysex::Block& block, int row);
    uint8_t* pair_buffer(Lumadeck::Mode mode, int which);
    bool conversion_target(int slot, Area whole, uint8_t*& target, Area& area);
    void convert(const char* op, const uint8_t* data, int planes, int slot, Area whole, Channels order);
    void lock_once();
    bool resume(std::unique_lock<std::mutex>& lock);
    bool refresh_matrix(Text_Matrix& m, bool timer, bool force, const std::string& caller, const char* label,
                        bool& updated);
    bool write_snapshot_file(const uint8_t* frame);
    bool snapshot_to_matrix(const char* name);
    const uint8_t* snapshot_source(const char* name, uint8_t* scratch, int& buffer, bool& p2);

    Lumadeck::Mode m_mode = Lumadeck::Mode::Matrix;
    // Counts first locks, so that a resume can tell whether a lock came in
    // while it refreshed the matrices.
    uint64_t lock_generation = 0;
    std::unique_ptr<Text_Matrix> p1_matrix;
    std::array<std::unique_ptr<Text_Matrix>, MATRIX_SLOTS> matrices;
    // The five buffers in one zeroed block: an instance costs no 1.6 MB of
    // clearing at its start, and a mode it never draws in no memory.
    struct Buffers {
        Frame_Buffer matrix_buf;
        // [buffer 0 or 1][Push 1 pair or text pair]
        std::array<std::array<Frame_Buffer, 2>, 2> mode_bufs;
    };
    const Zeroed_Block<Buffers> buffers = make_zeroed_block<Buffers>();
    bool made = false;
};
