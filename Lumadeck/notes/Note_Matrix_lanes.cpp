// Lanes of a note matrix: which pitch each row shows, the fold, the grid
// background (tiles, loop, highlighted lane), the lane labels, the note
// colours and the property keywords. The class is the one of Note_Matrix.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "AtomList.h"
#include "Critical_Region.h"
#include "engine/Lumadeck_Instance.h"
#include "notes/Note_Matrix.h"

namespace {

// Text matrix slot of the lane-name column.
constexpr int LANE_NAME_SLOT = 2;
// "C# -2" and the like: at most 7 characters for pitches 0..127; room for any int.
constexpr size_t NOTE_NAME_BYTES = 16;
// Pitch p is named NOTE_NAMES[p mod 12] with octave p / 12 - OCTAVE_OFFSET, so pitch 0 gives "C
// -2".
constexpr int PITCH_CLASSES = 12;
constexpr int OCTAVE_OFFSET = 2;  // pitch 60 is C 3
// Grey levels of the grid background.
constexpr float TILE_HIGHLIGHT = 0.6f;
// Indexed by the parity that tile_level works out from the column; inside a shown loop, red and
// blue also get LOOP_ACCENT.
constexpr float TILE_LOOP_IN[2] = {0.3f, 0.4f};     // even, odd beat
constexpr float TILE_LOOP_OUT[2] = {0.08f, 0.1f};
constexpr float TILE_NO_LOOP[2] = {0.2f, 0.3f};
constexpr float LOOP_ACCENT = 0.1f;  // red and blue inside the loop
// Columns 0..3 count as beat 0 (even) and 4..7 as beat 1 (odd), so the background shade alternates
// every four columns.
constexpr int STEPS_PER_BEAT_COLUMN = 4;
// Label sizes: 12 up to 8 lanes, half a point smaller for each lane more.
constexpr double LABEL_SIZE = 12.0, LABEL_SIZE_STEP = 0.5;
// Worked sizes: 8 lanes or fewer give 12, 9 lanes give 11.5, which is truncated to 11, and 12
// lanes give 10.
constexpr int LABEL_SIZE_LANES = 8;
// Label shading by octave: darker towards the bass, paler towards the treble.
constexpr int TREBLE_PITCH = 48;
// Bass is below pitch 48: octave / 3 x 0.5 + 0.5, so pitch 0 gives 0.5 and pitch 47 (octave 3)
// gives 1.0. Treble: (octave - 4) / 7 x 0.8 + 0.2, so pitch 48 gives 0.2 and pitch 60 about 0.31.
constexpr float BASS_OCTAVES = 3.0f, BASS_SPAN = 0.5f, BASS_FLOOR = 0.5f;
constexpr float TREBLE_FIRST_OCTAVE = 4.0f, TREBLE_OCTAVES = 7.0f, TREBLE_SPAN = 0.8f, TREBLE_FLOOR = 0.2f;
constexpr float LABEL_HIGHLIGHT[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Defaults of the fold keyword's optional lane limits.
constexpr int FOLD_MIN_DEFAULT = 4, FOLD_MAX_DEFAULT = 16;

constexpr int64_t WIDE_LIMIT = int64_t(1) << 40;

// Reads the atom as a long and saturates it into int32_t, so out-of-range values become INT32_MIN
// or INT32_MAX instead of wrapping.
int32_t read_int(const atom* a) {
    return int32_t(std::clamp<int64_t>(atom_getlong(a), INT32_MIN, INT32_MAX));
}

// Compares all four RGBA channels, so callers can skip rewriting a background that already
// matches.
bool same_rgba(const float* a, const float* b) {
    return std::equal(a, a + 4, b);
}

}  // namespace

const char* const Note_Matrix::NOTE_NAMES[PITCH_CLASSES] = {"C",  "C#", "D",  "Ef", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "Bf", "B"};

// Palette chosen by set_note_colour; only the first three components of a row are copied.
const float Note_Matrix::NOTE_COLOURS[NOTE_COLOUR_COUNT][4] = {
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1},
};

// The label column is the text matrix in slot LANE_NAME_SLOT of the owning instance. It is null
// when there is no instance or the slot is empty, and every caller then skips its label work.
Text_Matrix* Note_Matrix::lane_column() const {
    Text_Matrix* m = inst ? inst->get_matrix(LANE_NAME_SLOT) : nullptr;
    // A note matrix in that slot (this one or another) is no label column.
    if (!m || m == this || dynamic_cast<Note_Matrix*>(m)) return nullptr;
    return m;
}

// Blanks the text of every cell, marks each one dirty and turns any non-black background black, so
// rows left from a larger label layout show nothing.
void Note_Matrix::clear_lane_labels(Text_Matrix& column) {
    column.update("display_lane_names", 0, 0, column.cells_x, column.cells_y, [](Text_Cell& c) {
        c.text.clear();
        c.dirty = true;
        if (!same_rgba(c.bg, COL_BLACK)) std::copy(COL_BLACK, COL_BLACK + 4, c.bg);
    });
}

// ---------------------------------------------------------------- lane maps

void Note_Matrix::create_default_note_map() {
    // Unfolded layout: pitch note_low goes on the bottom row and each higher pitch one row up. For
    // example, note_low 36 with 16 rows maps 36 to row 15 and 51 to row 0. Every other pitch stays
    // -1, meaning it has no row.
    note_lane_map.fill(-1);
    std::ostringstream line;
    line << "Standard Map: ";
    for (int i = 0; i < cells_y; ++i) {
        const int pitch = note_low + i;
        // Stops at the first pitch past the valid range, which leaves the remaining top rows
        // without a pitch.
        if (pitch < 0 || pitch >= NOTE_COUNT) break;
        note_lane_map[size_t(pitch)] = cells_y - 1 - i;
        line << pitch << ": " << cells_y - 1 - i << ", ";
    }
    if (IMAX_Lumadeck_Output* out = output()) out->debug("%s", line.str().c_str());
}

// Validates the lane limits, then rebuilds the layout only when the switch or a limit changes. The
// highlighted note is dropped before the map changes and handed to restore_highlight afterwards,
// and its result is what fold returns.
bool Note_Matrix::fold(bool on, int min, int max) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    IMAX_Lumadeck_Output* out = output();
    // In drum mode, a minimum of 0 or a maximum below the minimum unfolds the grid even when on is
    // true. This is worked out before the limits are validated.
    const bool turns_off = drum && (min == 0 || max < min);
    if (min < 0 || max < 0 || min > MAX_LANES || max > MAX_LANES) {
        if (out) out->err("fold: Invalid lanes: %d->%d", min, max);
        return false;
    }
    // Compares the requested switch, not the effective one, with m_fold. An unchanged request
    // returns true without redrawing.
    const bool update = on != m_fold || min != fold_min || max != fold_max;
    if (out) out->debug("fold: %d, min: %d, max: %d, update: %d", on, min, max, update);
    if (!update) return true;
    // The highlight is cleared first, so highlight_row(-1) removes the step highlight and label
    // overlays while the old rows still apply.
    const int saved = m_highlight_note;
    m_highlight_note = -1;
    highlight_row(-1);
    fold_min = min;
    fold_max = max;
    const bool effective = on && !turns_off;
    // process_fold_info reads fold_min and fold_max, so they must be stored before it runs.
    process_fold_info(effective, true);
    m_fold = effective;
    return restore_highlight(saved);
}

// When unfolded, restores range_lanes rows with the default map. When folded, gathers every pitch
// marked in note_seen in ascending order and gives the lowest one the bottom row. changing_state
// only appears in the debug output.
void Note_Matrix::process_fold_info(bool fold, bool changing_state) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    IMAX_Lumadeck_Output* out = output();
    if (!fold) {
        adjust_y_dims(range_lanes);
        create_default_note_map();
        lanes_in_view = range_lanes;
        redraw(false, true);
        return;
    }
    present_notes.fill(0);
    note_lane_map.fill(-1);
    present_count = 0;
    for (int p = 0; p < NOTE_COUNT; ++p)
        if (note_seen[size_t(p)]) present_notes[size_t(present_count++)] = p;
    // The lane count is present_count raised to fold_min and then capped at fold_max: 3 pitches
    // with limits 4..16 give 4 lanes, and 20 pitches give 16.
    const int lanes = std::min(fold_max, std::max(present_count, fold_min));
    if (out) out->debug("Using %d lanes", lanes);
    // Pitches are placed upwards from row lanes - 1. With 36, 38 and 42 in 4 lanes, they take rows
    // 3, 2 and 1, and row 0 stays empty. Past the cap, the highest pitches get no row and stay at
    // -1.
    for (int i = 0, row = lanes - 1; i < present_count && row >= 0; ++i, --row) {
        note_lane_map[size_t(present_notes[size_t(i)])] = row;
        if (out) out->debug("Note: %d, lane: %d", present_notes[size_t(i)], row);
    }
    // Debug output only; nothing in this block changes state.
    if (out) {
        const int lowest = present_count > 0 ? present_notes[0] : -1;
        const int highest = present_count > 0 ? present_notes[size_t(present_count - 1)] : -1;
        out->debug("process_fold_info: fold: %d, note range: min: %d, max: %d, lanes: %d, changing_state: %d", m_fold,
                   lowest, highest, lanes_in_view, changing_state);
        std::ostringstream notes, display, map;
        notes << "Notes: ";
        display << "Display: ";
        for (int i = 0; i < present_count; ++i) {
            notes << present_notes[size_t(i)] << ", ";
            display << i << ": " << present_notes[size_t(i)] << ", ";
        }
        map << "Map: ";
        for (int p = 0; p < NOTE_COUNT; ++p)
            if (note_lane_map[size_t(p)] != -1) map << p << ": " << note_lane_map[size_t(p)] << ", ";
        out->debug("%s", notes.str().c_str());
        out->debug("%s", display.str().c_str());
        out->debug("%s", map.str().c_str());
        out->debug("process_fold_info: new_lanes: %d, actual: %d (min: %d, max: %d)", lanes,
                   std::max(present_count, fold_min), fold_min, fold_max);
    }
    // A fold to no lane at all (no pitch present and no minimum, or a
    // maximum of 0) still has the one row a grid cannot do without; it
    // stays empty, and the label column follows it.
    const int rows = std::max(lanes, 1);
    adjust_y_dims(rows);
    lanes_in_view = rows;
    m_fold = true;
    redraw(true, true);
}

// ---------------------------------------------------------------- highlights

bool Note_Matrix::highlight_note(int note, bool bring_into_view) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    IMAX_Lumadeck_Output* out = output();
    // -1 passes this check and, being negative, skips the bring-into-view step below.
    if (note < -1 || note >= NOTE_COUNT) {
        if (out) out->err("highlight_note: Invalid note: %d", note);
        return false;
    }
    // Only a pitch that has no row at the moment moves the view; a pitch already shown is just
    // highlighted.
    if (bring_into_view && note >= 0 && note_lane_map[size_t(note)] == -1) {
        if (m_fold) {
            // The folded view pages through present_notes in blocks of lanes_in_view. With 16
            // lanes, the note at index 18 gives start 16, so indexes 16..19 fill rows 15..12 and
            // rows 11..0 stay empty. A pitch that is not in present_notes leaves the map as it
            // was.
            for (int i = 0; i < present_count && lanes_in_view >= 1; ++i) {
                if (present_notes[size_t(i)] != note) continue;
                const int start = i - i % lanes_in_view;
                if (out) out->debug("highlight note: Found note at %d, starting display at %d", i, start);
                note_lane_map.fill(-1);
                for (int j = 0, row = lanes_in_view - 1; j < lanes_in_view && start + j < present_count; ++j) {
                    const int pitch = present_notes[size_t(start + j)];
                    note_lane_map[size_t(pitch)] = row;
                    if (out) out->debug("highlight note: Note: %d, lane: %d", pitch, row);
                    --row;
                }
            }
        } else {
            // Pages start at pitch 4 + k x range_lanes; the top page ends at 127.
            note_low = note > 4 ? note - (note - 4) % range_lanes : 0;
            // Worked page: 16 lanes and note 50 give 50 - (46 mod 16) = 36, a view of 36..51, and
            // pitches up to 4 start at 0. The minimum pulls a page near the top down so it still
            // holds range_lanes pitches.
            note_low = std::min(note_low, NOTE_COUNT - range_lanes);
            note_high = note_low + range_lanes - 1;
            if (out) out->debug("highlight note: %d, moving view: %d->%d", note, note_low, note_high);
            create_default_note_map();
        }
        redraw(m_fold, false);
    }
    // Stored even when no row shows it, so the next fold can save and restore it.
    m_highlight_note = note;
    highlight_row(lane_of(note));
    return true;
}

// Clears every label overlay, repaints the grid for the new row, then re-highlights current_step
// and lays a white overlay on that label row. -1 only clears, and it also drops the step highlight
// first.
void Note_Matrix::highlight_row(int row) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (row == -1) highlight_step(-1, false, false);
    Text_Matrix* column = lane_column();
    if (column) {
        column->update("highlight_row", 0, 0, column->cells_x, column->cells_y, [](Text_Cell& c) {
            // Only cells that had a visible overlay are marked dirty, so an unchanged column costs
            // no redraw.
            if (c.overlay[3] != 0.0f) c.dirty = true;
            std::fill(c.overlay, c.overlay + 4, 0.0f);
        });
    }
    // Must be set before tile runs, since tile_level reads it to paint the highlighted row.
    m_highlight_row = row;
    tile(m_tile);
    if (row == -1) return;
    highlight_step(current_step, true, false);
    if (column) {
        // The range row..row+1, computed in int64_t, touches just the one label row.
        column->update("highlight_row", 0, row, column->cells_x, int64_t(row) + 1, [](Text_Cell& c) {
            if (c.overlay[3] != 1.0f) c.dirty = true;
            std::copy(LABEL_HIGHLIGHT, LABEL_HIGHLIGHT + 4, c.overlay);
        });
    }
}

// ---------------------------------------------------------------- tiles

// The grey level of a grid cell's background; accent is what red and blue
// get on top inside a shown loop.
float Note_Matrix::tile_level(int col, int row, float& accent) const {
    accent = 0.0f;
    // The highlighted row overrides both the loop shading and the beat shading.
    if (m_highlight_row != -1 && row == m_highlight_row) return TILE_HIGHLIGHT;
    const int odd = (col / STEPS_PER_BEAT_COLUMN) & 1;
    // A loop whose start equals its end is treated as no loop.
    if (show_loop && loop_start != loop_end) {
        // Loop bounds are absolute steps, shifted by step_start into columns with an exclusive
        // end: loop 8..16 with step_start 4 covers columns 4..11.
        const bool inside =
            int64_t(col) >= int64_t(loop_start) - step_start && int64_t(col) < int64_t(loop_end) - step_start;
        if (IMAX_Lumadeck_Output* out = output())
            out->trace("tile: x: %d, loop_start: %d, loop_end: %d, step_start: %d, in_loop: %d", col, loop_start,
                       loop_end, step_start, inside);
        if (!inside) return TILE_LOOP_OUT[odd];
        // Inside the loop, red and blue get an extra 0.1, so an even beat comes out as 0.4, 0.3,
        // 0.4.
        accent = LOOP_ACCENT;
        return TILE_LOOP_IN[odd];
    }
    return TILE_NO_LOOP[odd];
}

// When off, paints every grid cell black; when on, asks tile_level for each cell. Only the RGB
// channels are written and alpha is left as it was, then the whole grid is marked dirty.
void Note_Matrix::tile(bool on) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (IMAX_Lumadeck_Output* out = output()) out->debug("tile: %d", on);
    m_tile = on;
    // The background is written whether the grid is shown or not.
    for (int r = 0; r < cells_y; ++r) {
        for (int c = 0; c < cells_x; ++c) {
            Text_Cell* cell = get_cell(c, r);
            if (!cell) continue;
            float accent = 0.0f;
            const float v = on ? tile_level(c, r, accent) : 0.0f;
            cell->bg[0] = v + accent;
            cell->bg[1] = v;
            cell->bg[2] = v + accent;
        }
    }
    update("tile", 0, 0, cells_x, cells_y, [](Text_Cell& c) { c.dirty = true; });
}

// ---------------------------------------------------------------- labels

std::string Note_Matrix::get_note_name(int pitch) {
    char buf[NOTE_NAME_BYTES];
    // The double modulo keeps the class in 0..11 for negative pitches too: -1 gives class 11, and
    // -1 / 12 truncates to 0, so the octave is -2.
    const int pitch_class = ((pitch % PITCH_CLASSES) + PITCH_CLASSES) % PITCH_CLASSES;
    std::snprintf(buf, sizeof buf, "%s %d", NOTE_NAMES[pitch_class], pitch / PITCH_CLASSES - OCTAVE_OFFSET);
    return buf;
}

std::string Note_Matrix::lane_label(int pitch) const {
    // Drum names are used only in drum mode and only for pitches named by set_lane_names; any
    // other pitch shows its note name.
    if (drum) {
        const auto it = lane_names.find(pitch);
        if (it != lane_names.end()) return it->second;
    }
    return get_note_name(pitch);
}

// Folded labels are shaded by octave in the note colour (black in drum mode).
void Note_Matrix::shade_label(Text_Cell& cell, int pitch, const std::string& label) {
    // Opaque black, which is what drum mode keeps.
    float bg[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!drum) {
        const int octave = pitch / PITCH_CLASSES;
        const bool bass = pitch < TREBLE_PITCH;
        const float level = bass ? float(octave) / BASS_OCTAVES * BASS_SPAN + BASS_FLOOR
                                 : (float(octave) - TREBLE_FIRST_OCTAVE) / TREBLE_OCTAVES * TREBLE_SPAN + TREBLE_FLOOR;
        for (int i = 0; i < 3; ++i) {
            // In the bass, channels the note colour uses get the octave level and the rest stay 0.
            // In the treble, used channels keep their full colour and the rest get the level. With
            // red, pitch 24 gives (0.83, 0, 0) and pitch 60 gives (1, 0.31, 0.31).
            const bool has = note_colour[i] != 0.0f;
            bg[i] = bass ? (has ? level : 0.0f) : (has ? note_colour[i] : level);
        }
        if (IMAX_Lumadeck_Output* out = output())
            out->debug("%s: octave, %d, level %.2f", label.c_str(), octave, double(level));
    }
    // Written only when it differs; the caller has already marked the cell dirty.
    if (!same_rgba(cell.bg, bg)) std::copy(bg, bg + 4, cell.bg);
}

// Fills the label column to match the grid. Unfolded, it lists consecutive pitches from note_low
// upwards; folded, it follows note_lane_map and shades each label. It then sets one font size on
// every cell and refreshes the column.
void Note_Matrix::display_lane_names(bool folded) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Text_Matrix* column = lane_column();
    // A column with no lanes in view is left as it is.
    if (!column || lanes_in_view == 0) return;
    IMAX_Lumadeck_Output* out = output();
    if (out) out->debug("display_lane_names: lanes_in_view: %d", lanes_in_view);
    // When the column's adjust_y_dims returns false, all labels are blanked first.
    if (!column->adjust_y_dims(lanes_in_view)) clear_lane_labels(*column);
    if (!folded) {
        for (int i = 0; i < lanes_in_view && note_low + i < NOTE_COUNT; ++i) {
            // The bottom row gets note_low, matching create_default_note_map.
            Text_Cell* cell = column->get_cell(0, lanes_in_view - 1 - i);
            if (!cell) continue;
            cell->text = lane_label(note_low + i);
            cell->dirty = true;
            if (out)
                out->debug("process_fold_info(unfolded): set row %d, note: %d, label: %s", lanes_in_view - 1 - i,
                           note_low + i, cell->text.c_str());
        }
    } else {
        // Only folded labels are shaded; unfolded labels keep whatever background they already
        // had.
        for (int pitch = 0; pitch < NOTE_COUNT; ++pitch) {
            const int row = note_lane_map[size_t(pitch)];
            if (row == -1) continue;
            if (out) out->trace("display_lane_names(folded): map: %d->%d", pitch, row);
            Text_Cell* cell = column->get_cell(0, row);
            if (!cell) continue;
            cell->text = lane_label(pitch);
            cell->dirty = true;
            if (out) out->trace("display_lane_names(folded): set row %d, note: %d, label: %s", row, pitch, cell->text.c_str());
            shade_label(*cell, pitch, cell->text);
        }
    }
    const int size = int(std::trunc(LABEL_SIZE - LABEL_SIZE_STEP * std::max(lanes_in_view - LABEL_SIZE_LANES, 0)));
    column->update("display_lane_names", 0, 0, column->cells_x, column->cells_y, [size](Text_Cell& c) {
        c.size = size;
        c.dirty = true;
    });
    column->refresh(false, true, "display_lane_names");
}

// Replaces all drum names with (pitch, name) pairs that start two atoms past offset, right after
// the names keyword, then redraws the labels.
void Note_Matrix::set_lane_names(const AtomList& list, int offset) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    IMAX_Lumadeck_Output* out = output();
    lane_names.clear();
    const atom* av = list.argv();
    const long first = long(offset) + 2;
    // A null atom array gives no pairs, and a trailing unpaired atom is ignored because the loop
    // needs i + 1 in range.
    const long available = av ? list.size() - first : 0;
    for (long i = 0; i + 1 < available; i += 2) {
        const int64_t pitch = atom_getlong(&av[first + i]);
        const char* label = atom_getsym(&av[first + i + 1])->s_name;
        // An out-of-range pitch is reported and skipped while later pairs still apply; for a
        // repeated pitch, the last name wins.
        if (pitch < 0 || pitch >= NOTE_COUNT) {
            if (out) out->err("set_lane_names: Invalid note: %lld", static_cast<long long>(pitch));
            continue;
        }
        lane_names[int(pitch)] = label;
        // Here lane is the pair index, not a row.
        if (out) out->trace("set name: lane: %d, note: %d, name: %s", int(i / 2), int(pitch), label);
    }
    display_lane_names(m_fold);
}

void Note_Matrix::set_note_colour(int index) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // An out-of-range index is ignored without any message.
    if (index < 0 || index >= NOTE_COLOUR_COUNT) return;
    for (int i = 0; i < 3; ++i) note_colour[i] = outline_colour[i] = NOTE_COLOURS[index][i];
    // Muted notes too: they lose their grey until the next redraw.
    for (int lane = 0; lane < lane_rows(); ++lane) {
        for (int k = 0; k < lane_note_counts[size_t(lane)]; ++k) {
            Text_Cell& c = note_cells[size_t(lane) * NOTE_SLOTS + size_t(k)];
            // A channel that is off in the note colour gets 1 - velocity / 127, so velocity 127
            // gives 0 and velocity 0 gives 1. With red, velocity 64 gives about (1, 0.5, 0.5).
            for (int i = 0; i < 3; ++i) c.bg[i] = note_colour[i] != 0.0f ? note_colour[i] : float(1.0 - c.velocity / 127.0);
            c.dirty = true;
        }
    }
    // The labels are only marked dirty here; display_lane_names, which prop_note_colour calls
    // next, redoes their shading.
    if (Text_Matrix* column = lane_column())
        column->update("set_note_colour", 0, 0, column->cells_x, column->cells_y, [](Text_Cell& c) { c.dirty = true; });
}

// ---------------------------------------------------------------- properties

// A "prop" body: the keyword at atom offset + 1, its arguments after it.
struct Note_Matrix::Prop_Args {
    // With has_index, everything shifts by one: the keyword is at av[offset + 1] and the arguments
    // start at av[offset + 2]. Five atoms with an index give the keyword av[2] and two arguments,
    // av[3] and av[4].
    Prop_Args(const AtomList& list, bool has_index)
        : av(list.argv()), count(av ? std::max(list.size(), 0L) : 0), offset(has_index ? 1 : 0) {
        // keyword stays null for a list too short to hold one, and prop then hands the list to
        // Text_Matrix.
        if (count > offset + 1) keyword = atom_getsym(&av[offset + 1])->s_name;
    }
    // Never negative, so a short list counts as having no arguments.
    long arg_count() const { return std::max(count - offset - 2, 0L); }
    const atom* arg(long i) const { return av + offset + 2 + i; }
    // Saturates into int32_t through read_int.
    int32_t number(long i) const { return read_int(arg(i)); }
    // Far beyond every limit, and near enough to 0 that sums of two stay exact.
    int64_t wide(long i) const { return std::clamp<int64_t>(atom_getlong(arg(i)), -WIDE_LIMIT, WIDE_LIMIT); }

    // Set by prop after construction; only prop_names reads it.
    const AtomList* list = nullptr;
    const atom* av;
    long count;
    long offset;
    const char* keyword = nullptr;
};

struct Note_Matrix::Prop_Keyword {
    const char* name;
    long needed;  // arguments that must be present
    Prop_Handler handler;
};

// Linear search by exact name, returning null for an unknown keyword.
const Note_Matrix::Prop_Keyword* Note_Matrix::find_prop(const char* name) {
    using N = Note_Matrix;
    static const Prop_Keyword table[] = {
        {"steps", 2, &N::prop_steps},
        {"notes", 2, &N::prop_notes},
        {"loop", 2, &N::prop_loop},
        {"fold", 1, &N::prop_fold},
        {"tile", 1, &N::prop_tile},
        {"drum", 1, &N::prop_drum},
        {"show_loop", 1, &N::prop_show_loop},
        {"highlight_row", 1, &N::prop_highlight_row},
        {"highlight_note", 1, &N::prop_highlight_note},
        {"note_colour", 1, &N::prop_note_colour},
        {"show_step", 1, &N::prop_show_step},
        {"follow_step", 1, &N::prop_follow_step},
        {"step", 1, &N::prop_step},
        {"names", 0, &N::prop_names},
    };
    for (const Prop_Keyword& k : table)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

// An unknown keyword goes to Text_Matrix::prop. A known one runs only with enough arguments. The
// result is true only when the handler succeeded and the refresh updated at least one cell, so a
// valid property that changed nothing on screen still returns false.
bool Note_Matrix::prop(const AtomList& list, bool has_index) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Prop_Args args(list, has_index);
    args.list = &list;
    const Prop_Keyword* k = args.keyword ? find_prop(args.keyword) : nullptr;
    if (!k) return Text_Matrix::prop(list, has_index);
    IMAX_Lumadeck_Output* out = output();
    const bool processed = prop_args(args, k->needed) && (this->*k->handler)(args);
    if (out) out->debug("note_matrix: %s, prop: %s, processed: %d, force_update: %d", name.c_str(), k->name, processed, 0);
    if (!processed) return false;
    const int n = refresh(false, false, "prop");
    if (n != 0) {
        if (out) out->debug("note_matrix: %s, Updated %d for text:%s", name.c_str(), n, k->name);
        return true;
    }
    if (out)
        out->debug("note_matrix: %s, prop: %s, num_dirty: %d, is_updating: %d", name.c_str(), k->name, get_num_dirty(),
                   int(inst && inst->updating));
    return false;
}

// A keyword missing a required argument is refused whole.
bool Note_Matrix::prop_args(const Prop_Args& a, long needed) {
    if (a.arg_count() >= needed) return true;
    if (IMAX_Lumadeck_Output* out = output())
        out->err("%s: Missing arguments: %ld of %ld", a.keyword, a.arg_count(), needed);
    return false;
}

// start end: end ignored while paging (the window keeps its size); start -1
// keeps the start and takes end as a step count; end -1 keeps the count.
bool Note_Matrix::prop_steps(const Prop_Args& a) {
    IMAX_Lumadeck_Output* out = output();
    int64_t start = a.wide(0), end = a.wide(1);
    if (out) {
        out->debug("steps: curr: start %d, end: %d, num: %d", step_start, step_end, steps_in_view);
        out->debug("steps: new: start %d, end: %d", a.number(0), a.number(1));
    }
    // With start -1, step_start 16 and end 8 give 16..23.
    if (start == -1) {
        start = step_start;
        end = end + start - 1;
    } else if (end == -1) {
        end = start + steps_in_view - 1;
    } else if (steps_in_view >= 2 && std::llabs(start) <= MAX_STEP) {
        start = page_start(start);
        end = start + steps_in_view - 1;
    }
    // The checks come after the rewrite, so it is the computed start and end that must stay within
    // MAX_STEP.
    const int64_t count = end + 1 - start;
    if (std::llabs(start) > MAX_STEP || std::llabs(end) > MAX_STEP || count < 1) {
        if (out) out->err("steps: Invalid range: %lld->%lld", static_cast<long long>(start), static_cast<long long>(end));
        return false;
    }
    // step_end is exclusive, hence the comparison with end + 1.
    const bool upd = !(start == step_start && end + 1 == step_end && count == steps_in_view);
    if (out) out->debug("steps: %d->%d, upd: %d", int(start), int(end), upd);
    if (!upd) return true;
    if (!resize_steps(int(start), int(end))) return false;
    redraw(m_fold, true);
    // Sends the window with an inclusive end.
    send_note("steps_in_view", step_start, step_end - 1);
    return true;
}

// The window start..end and a grid of as many columns; put back as it was
// when the grid cannot take them.
bool Note_Matrix::resize_steps(int start, int end) {
    // set_steps_in_view takes an exclusive end. If adjust_x_dims leaves cells_x different from the
    // wanted count, the old window is put back and redrawn, and false is returned.
    const int old_start = step_start, old_end = step_end, old_count = steps_in_view;
    set_steps_in_view(start, end + 1, true, false);
    const int wanted = steps_in_view;
    adjust_x_dims(wanted);
    steps_in_view = wanted;
    if (cells_x == wanted) return true;
    if (IMAX_Lumadeck_Output* out = output()) out->err("steps: Cannot show %d steps", wanted);
    step_start = old_start, step_end = old_end, steps_in_view = old_count;
    redraw(m_fold, true);
    return false;
}

// low high: low -1 keeps the lowest pitch and takes high as a lane count;
// high -1 keeps the lane count.
bool Note_Matrix::prop_notes(const Prop_Args& a) {
    IMAX_Lumadeck_Output* out = output();
    int64_t low = a.wide(0), high = a.wide(1);
    // With low -1, note_low 36 and high 12 give 36..47.
    if (low == -1) {
        low = note_low;
        high = high + low - 1;
    } else if (high == -1) {
        high = low + range_lanes - 1;
    }
    const bool upd = !(low == note_low && high == note_high && high - low + 1 == range_lanes);
    if (out) out->debug("notes: %d->%d, upd: %d", int(std::clamp<int64_t>(low, INT32_MIN, INT32_MAX)),
                        int(std::clamp<int64_t>(high, INT32_MIN, INT32_MAX)), upd);
    // high is inclusive, so the lane count is high - low + 1, and it must not pass MAX_LANES.
    if (low < 0 || high < low || high >= NOTE_COUNT || high - low + 1 > MAX_LANES) {
        if (out) out->err("notes: Invalid range: %lld->%lld", static_cast<long long>(low), static_cast<long long>(high));
        return false;
    }
    if (!upd) return true;
    return resize_lanes(int(low), int(high));
}

bool Note_Matrix::resize_lanes(int low, int high) {
    const int old_low = note_low, old_high = note_high, old_lanes = range_lanes;
    note_low = low, note_high = high, range_lanes = high - low + 1;
    // While folded, only the range is stored; the grid keeps its folded rows, and the range takes
    // effect when process_fold_info unfolds.
    if (m_fold) return true;
    lanes_in_view = range_lanes;
    adjust_y_dims(range_lanes);
    const bool fits = cells_y == range_lanes;
    // On a size mismatch the old range is restored; the map is rebuilt and the grid redrawn in
    // both cases.
    if (!fits) {
        if (IMAX_Lumadeck_Output* out = output()) out->err("notes: Cannot show %d lanes", range_lanes);
        note_low = old_low, note_high = old_high, range_lanes = old_lanes;
        lanes_in_view = range_lanes;
    }
    create_default_note_map();
    redraw(false, true);
    return fits;
}

bool Note_Matrix::prop_loop(const Prop_Args& a) {
    // Equal start and end turn loop shading off in tile_level.
    const int64_t start = a.wide(0), end = a.wide(1);
    IMAX_Lumadeck_Output* out = output();
    if (out) out->debug("loop: %d->%d", a.number(0), a.number(1));
    if (std::llabs(start) > MAX_STEP || std::llabs(end) > MAX_STEP) {
        if (out) out->err("loop: Invalid range: %lld->%lld", static_cast<long long>(start), static_cast<long long>(end));
        return false;
    }
    loop_start = int(start);
    loop_end = int(end);
    // Repainting the tiles shows the new loop.
    tile(m_tile);
    return true;
}

bool Note_Matrix::prop_fold(const Prop_Args& a) {
    // Optional second and third arguments set the limits, so "fold 1" folds into 4..16 lanes.
    const int min = a.arg_count() > 1 ? a.number(1) : FOLD_MIN_DEFAULT;
    const int max = a.arg_count() > 2 ? a.number(2) : FOLD_MAX_DEFAULT;
    // Any non-zero first argument turns folding on.
    return fold(a.wide(0) != 0, min, max);
}

bool Note_Matrix::prop_tile(const Prop_Args& a) {
    // Only exactly 1 turns tiling on; any other value turns it off.
    tile(a.wide(0) == 1);
    return true;
}

bool Note_Matrix::prop_drum(const Prop_Args& a) {
    if (IMAX_Lumadeck_Output* out = output()) out->debug("drum: %d", a.number(0));
    // Nothing is redrawn here; labels and folding use the new mode the next time they run.
    drum = a.wide(0) == 1;
    return true;
}

bool Note_Matrix::prop_show_loop(const Prop_Args& a) {
    show_loop = a.wide(0) == 1;
    if (IMAX_Lumadeck_Output* out = output()) out->debug("show_loop: %d", show_loop);
    tile(m_tile);
    return true;
}

bool Note_Matrix::prop_highlight_row(const Prop_Args& a) {
    highlight_row(a.number(0));
    return true;
}

bool Note_Matrix::prop_highlight_note(const Prop_Args& a) {
    const int64_t pitch = a.wide(0);
    // Same limits as highlight_note, checked here on the 64-bit value before the cast to int.
    if (pitch < -1 || pitch >= NOTE_COUNT) {
        if (IMAX_Lumadeck_Output* out = output()) out->err("highlight_note: Invalid note: %lld", static_cast<long long>(pitch));
        return false;
    }
    return highlight_note(int(pitch), true);
}

bool Note_Matrix::prop_note_colour(const Prop_Args& a) {
    set_note_colour(a.number(0));
    // Relabelling after the colour change reshades the folded labels in the new colour.
    display_lane_names(m_fold);
    return true;
}

bool Note_Matrix::prop_show_step(const Prop_Args& a) {
    show_step = a.wide(0) == 1;
    // The second argument is optional, and full mode is off when it is missing.
    show_step_full = a.arg_count() > 1 && a.wide(1) == 1;
    if (IMAX_Lumadeck_Output* out = output()) out->debug("show_step: %d, full: %d", show_step, show_step_full);
    return true;
}

bool Note_Matrix::prop_follow_step(const Prop_Args& a) {
    follow_step = a.wide(0) == 1;
    if (IMAX_Lumadeck_Output* out = output()) out->debug("follow_step: %d", follow_step);
    return true;
}

bool Note_Matrix::prop_step(const Prop_Args& a) {
    const int64_t step = a.wide(0);
    if (std::llabs(step) > MAX_STEP) {
        if (IMAX_Lumadeck_Output* out = output()) out->err("step: Invalid step: %lld", static_cast<long long>(step));
        return false;
    }
    highlight_step(int(step), true, true);
    return true;
}

bool Note_Matrix::prop_names(const Prop_Args& a) {
    // The whole list and the offset go along so set_lane_names finds the pairs right after the
    // keyword.
    set_lane_names(*a.list, int(a.offset));
    return true;
}
