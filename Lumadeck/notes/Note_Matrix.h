// One clip shown as a grid: each row is a lane that holds one pitch, each
// column one sixteenth-note step. The grid cells are ordinary text cells and
// give every lane and step its background (tiles, loop, play cursor,
// highlighted lane); the notes are note cells painted as outlined rectangles
// straight into the instance's text frame buffer, between two passes of the
// grid. Every note received is kept (the live notes), so that any change of
// view is drawn again by clearing the note cells and replaying the notes.
//
// Lanes: row 0 is the top lane; low pitches sit at the bottom. Unfolded, the
// lanes show note_low upwards; folded, they show the pitches that occur in
// the clip. Text matrix 2 of the same instance, when it is a plain text
// matrix, is the lane-name column the labels are written into.
//
// After an update lock in which the producer re-sent its clip, the matrix
// pages its step window to the first start that changed and highlights the
// pitch that changed there.
//
// Threads: every entry enters the host's critical region, then takes the
// matrix's mutex (the display library's lock order).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/Text_Matrix.h"

class AtomList;

class Note_Matrix : public Text_Matrix {
public:
    // MIDI pitches 0..127; each lane holds as many note cells.
    static constexpr int NOTE_COUNT = 128;
    static constexpr int NOTE_SLOTS = 128;
    static constexpr int STEPS_PER_BEAT = 4;
    // The lane labels' text size reaches 1 at 30 lanes: more lanes than that
    // cannot show a label, and a lane range or fold is refused beyond it.
    static constexpr int MAX_LANES = 30;
    // Step positions (note starts, windows, loops, the cursor) stay within
    // this distance of 0, where a float still holds every whole step.
    static constexpr int MAX_STEP = 1 << 24;
    static constexpr int NOTE_COLOUR_COUNT = 6;
    static const char* const NOTE_NAMES[12];
    static const float NOTE_COLOURS[NOTE_COLOUR_COUNT][4];

    // One received note: start and length in beats from the clip start.
    struct Note {
        int note;
        float start;
        float len;
        int vel;
        bool muted;
    };
    // A clip's pitches by start (beats, the note's exact float): ordered by
    // start, and within one start by arrival. A flat list, so that keeping
    // the clip before an edit costs no allocation once its room is there.
    using Step_Note = std::pair<float, int>;
    using Step_Notes = std::vector<Step_Note>;

    Note_Matrix(Lumadeck_Instance* instance, const std::string& name, int32_t cells_x, int32_t cells_y, int32_t id,
                int32_t cell_w, int32_t cell_h, int32_t sep_x, int32_t sep_y);
    ~Note_Matrix() override;

    // ------------------------------------------------ notes and steps
    // Groups of five atoms after the optional slot: pitch, start, length,
    // velocity, muted (1). A list whose count is no multiple of 5, or with
    // any pitch outside 0..127 or a start or length that is no usable
    // number, is refused whole. Result: the notes drawn.
    int note(const AtomList& list, bool has_index);
    // Stores one note and places its note cell; true when placed.
    bool process_note(int note, float start, float len, int vel, bool muted, bool replay, bool fold);
    // Drops every note cell; with clear_live also the live notes (their
    // starts are kept first for following the next edit).
    void clear_notes(bool clear_live, bool fold);
    // Places the live notes again and reports "note count n" on outlet 0.
    void replay_live_notes(bool fold);
    // Clears this matrix's area and rebuilds notes, lane labels and tiles.
    void redraw(bool fold, bool keep_highlight);
    // Grid, then notes, then the overlay cells (cursor) over them. Result:
    // notes rendered + overlay cells.
    int refresh(bool timer, bool force, const char* caller) override;
    void render_note(const Text_Cell* cell);
    void refresh_row(int lane);
    // Slot 0..127 of a lane; slot -1 takes the lane's next free slot. Null
    // outside the lanes, the slots, or when the lane is full.
    Text_Cell* get_note_cell(int slot, int lane);
    bool set_dims(int32_t cells_x, int32_t cells_y, int32_t cell_w, int32_t cell_h, int32_t x_offs, int32_t y_offs,
                  int32_t total_w, int32_t total_h, int32_t sep_x, int32_t sep_y, bool adjust) override;
    void dims_changed() override;
    // end -1: start + steps_in_view.
    void set_steps_in_view(int start, int end, bool set_count, bool redraw);
    // The play cursor; with follow_step the window pages to it.
    void highlight_step(int step, bool store, bool check_in_view);
    void dump() override;

    // ------------------------------------------------ lanes, fold, tiles, properties
    void create_default_note_map();
    // Lane limits 0..MAX_LANES, refused (logged) otherwise. Folded, the
    // lanes are the present pitches, at least min and at most max of them.
    bool fold(bool on, int min, int max);
    void process_fold_info(bool fold, bool changing_state);
    // Pitch -1..127 (refused otherwise); pages the lanes to it when asked.
    bool highlight_note(int note, bool bring_into_view);
    void highlight_row(int row);
    void tile(bool on);
    void display_lane_names(bool folded);
    // Pairs of pitch and name from atom offset + 2.
    void set_lane_names(const AtomList& list, int offset);
    static std::string get_note_name(int pitch);
    void set_note_colour(int index);
    bool prop(const AtomList& list, bool has_index) override;

    // ------------------------------------------------ following edits
    void p2_updating(bool on) override;
    void get_note_step_counts(Step_Notes& out);
    // The first start (beats) whose pitches changed, -1 none.
    float get_update_step(const Step_Notes& new_notes, const Step_Notes& old_notes);
    // The pitch to highlight after a change at start s, -1 none.
    int get_update_note(float s, const Step_Notes& new_notes, const Step_Notes& old_notes);

    // The live notes in order of arrival.
    const std::vector<Note>& get_live_notes() const { return live_notes; }
    // Used note cells of a lane, 0 outside the lanes.
    int lane_note_count(int lane) const;
    // The lane row of a pitch, -1 none or outside 0..127.
    int lane_of(int pitch) const;
    // The lane-name column, when slot 2 holds a plain text matrix.
    Text_Matrix* lane_column() const;

    int step_start = 0;
    int step_end = 0;
    int steps_in_view = 0;
    int note_low = 0, note_high = 0;
    int loop_start = 0, loop_end = 0;
    int range_lanes = 8;
    // The switches `tile` and `fold` and the highlighted lane and pitch; the
    // prefix keeps them apart from the operations of the same names.
    bool m_tile = false, m_fold = false;
    bool show_loop = false, show_step = false, follow_step = false;
    int lanes_in_view = 8;
    int fold_min = 0, fold_max = 0;
    int m_highlight_row = -1;
    int m_highlight_note = -1;
    int current_step = -1;
    bool show_step_full = false;
    bool note_outline = true;
    float outline_colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float note_colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::array<bool, NOTE_COUNT> note_seen{};
    std::array<int, NOTE_COUNT> note_lane_map{};
    // The present pitches ascending; the first present_count entries count.
    std::array<int, NOTE_COUNT> present_notes{};
    int present_count = 0;
    std::map<int, std::string> lane_names;
    int notes_updated = 0;
    bool drum = false;
    Step_Notes old_step_notes, new_step_notes;

private:
    struct Prop_Args;
    struct Prop_Keyword;
    using Prop_Handler = bool (Note_Matrix::*)(const Prop_Args&);

    // Pitch, start and length as a note list must give them; logged when not.
    bool valid_note(int64_t pitch, double start, double len, const char* op);
    // Checks, stores and places one note; the caller holds the locks and
    // passes the output.
    bool add_note(const Note& n, bool replay, bool fold, IMAX_Lumadeck_Output* out);
    void store_note(const Note& n);
    bool place_note(const Note& n, bool replay, bool fold, IMAX_Lumadeck_Output* out);
    void colour_note_cell(Text_Cell& cell, const Note& n) const;
    void reset_note_cells();
    void clear_area();
    int lane_rows() const;
    // The live notes whose step lies in the window, in order of arrival.
    const std::vector<uint32_t>& notes_in_window();
    void sort_step_index();
    void send_note(const char* word, int a);
    void send_note(const char* word, int a, int b);
    int page_start(int64_t step) const;
    void clear_lane_labels(Text_Matrix& column);
    std::string lane_label(int pitch) const;
    void shade_label(Text_Cell& cell, int pitch, const std::string& label);
    float tile_level(int col, int row, float& accent) const;
    void paint_note_row(uint8_t* buf, int64_t py, int64_t x, int64_t width, int32_t edge, int32_t inside) const;
    bool restore_highlight(int saved_note);

    static const Prop_Keyword* find_prop(const char* name);
    bool prop_args(const Prop_Args& a, long needed);
    bool prop_steps(const Prop_Args& a);
    bool prop_notes(const Prop_Args& a);
    bool prop_loop(const Prop_Args& a);
    bool prop_fold(const Prop_Args& a);
    bool prop_tile(const Prop_Args& a);
    bool prop_drum(const Prop_Args& a);
    bool prop_show_loop(const Prop_Args& a);
    bool prop_highlight_row(const Prop_Args& a);
    bool prop_highlight_note(const Prop_Args& a);
    bool prop_note_colour(const Prop_Args& a);
    bool prop_show_step(const Prop_Args& a);
    bool prop_follow_step(const Prop_Args& a);
    bool prop_step(const Prop_Args& a);
    bool prop_names(const Prop_Args& a);
    bool resize_steps(int start, int end);
    bool resize_lanes(int low, int high);
    int removed_neighbour(int removed, const std::vector<int>& old_list) const;

    // Lane-major note cells: lane L, slot k at L * NOTE_SLOTS + k, for
    // note_rows lanes (the grid's rows at the last clear).
    std::unique_ptr<Text_Cell[]> note_cells;
    std::vector<int> lane_note_counts;
    int note_rows = 0;
    std::vector<Note> live_notes;
    // Live notes by step (step, index), sorted on demand: a replay visits
    // the notes of the window only. Index order within a step keeps the
    // order of arrival.
    std::vector<std::pair<float, uint32_t>> step_index;
    bool step_index_sorted = true;
    // Room kept between calls, so that a clip sent again allocates nothing:
    // a note list read before it is stored, and the notes of the window.
    std::vector<Note> incoming;
    std::vector<uint32_t> window_notes;
    std::array<int, NOTE_COUNT> live_pitch_count{};
};
