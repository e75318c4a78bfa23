// Following edits: when an update lock in which the producer re-sent its
// clip ends, the note matrix pages its step window to the first start whose
// notes changed and highlights the pitch that changed there. The class is
// the one of Note_Matrix.cpp.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Critical_Region.h"
#include "engine/Lumadeck_Instance.h"
#include "notes/Note_Matrix.h"

void Note_Matrix::p2_updating(bool on) {
    Critical_Region region;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("p2_updating(note): %d, fold: %d, notes_updated: %d", on, m_fold, notes_updated);
    if (!on || !notes_updated) {
        notes_updated = 0;
        return;
    }
    if (m_fold) process_fold_info(true, false);
    get_note_step_counts(new_step_notes);
    const float s = get_update_step(new_step_notes, old_step_notes);
    notes_updated = 0;
    if (s < 0.0f) {
        // The same clip again: the window and the highlight stay. A fold
        // laid out anew pages the lanes back to the highlighted pitch.
        if (m_fold && m_highlight_note != -1) highlight_note(m_highlight_note, true);
        return;
    }
    const int step = int(std::trunc(float(STEPS_PER_BEAT) * s));
    if (step < step_start || step >= step_end) {
        if (IMAX_Lumadeck_Output* out = output()) out->debug("p2_updating: update_step: %d", step);
        set_steps_in_view(page_start(step), -1, false, true);
    }
    if (!drum) highlight_note(get_update_note(s, new_step_notes, old_step_notes), true);
}

namespace {

using Step_Notes = Note_Matrix::Step_Notes;
using Entry = Step_Notes::const_iterator;

// The entries of one start in a list ordered by start; empty when none.
struct Start_Group {
    Entry first, last;
    bool empty() const { return first == last; }
    size_t size() const { return size_t(last - first); }
    std::vector<int> pitches() const {
        std::vector<int> list;
        list.reserve(size());
        for (Entry e = first; e != last; ++e) list.push_back(e->second);
        return list;
    }
    bool same_pitches(const Start_Group& other) const {
        return std::equal(first, last, other.first, other.last,
                          [](const auto& a, const auto& b) { return a.second == b.second; });
    }
};

Start_Group group_at(const Step_Notes& notes, float start) {
    const auto range = std::equal_range(notes.begin(), notes.end(), Note_Matrix::Step_Note{start, 0},
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    return Start_Group{range.first, range.second};
}

// The group that begins at `from` (not the end).
Start_Group group_from(Entry from, Entry end) {
    const float start = from->first;
    return Start_Group{from, std::find_if(from, end, [start](const auto& e) { return e.first != start; })};
}

}  // namespace

void Note_Matrix::get_note_step_counts(Step_Notes& out_notes) {
    sort_step_index();
    out_notes.clear();
    for (const auto& entry : step_index) {
        const Note& n = live_notes[entry.second];
        out_notes.emplace_back(n.start, n.note);
    }
    IMAX_Lumadeck_Output* out = output();
    if (!out) return;
    for (Entry e = out_notes.begin(); e != out_notes.end();) {
        const Start_Group g = group_from(e, out_notes.end());
        out->debug("get_note_step_counts: start: %.2f, count: %d", double(e->first), int(g.size()));
        e = g.last;
    }
}

float Note_Matrix::get_update_step(const Step_Notes& new_notes, const Step_Notes& old_notes) {
    float result = -1.0f;
    for (Entry e = new_notes.begin(); e != new_notes.end();) {
        const Start_Group now = group_from(e, new_notes.end());
        const Start_Group before = group_at(old_notes, e->first);
        if (before.empty() || !now.same_pitches(before)) {
            result = e->first;
            break;
        }
        e = now.last;
    }
    if (result < 0.0f) {
        for (Entry e = old_notes.begin(); e != old_notes.end();) {
            if (group_at(new_notes, e->first).empty()) {
                result = e->first;
                break;
            }
            e = group_from(e, old_notes.end()).last;
        }
    }
    if (IMAX_Lumadeck_Output* out = output())
        out->debug("get_update_step: %d", result < 0.0f ? -1 : int(std::trunc(float(STEPS_PER_BEAT) * result)));
    return result;
}

int Note_Matrix::get_update_note(float s, const Step_Notes& new_notes, const Step_Notes& old_notes) {
    IMAX_Lumadeck_Output* out = output();
    if (s < 0.0f) return -1;
    const Start_Group now = group_at(new_notes, s);
    const Start_Group before = group_at(old_notes, s);
    int result = -1;
    if (before.empty()) {
        // Added at a start that had no notes: the first pitch that arrived there.
        result = now.empty() ? -1 : now.first->second;
        if (out) out->debug("get_update_note: %d", result);
        return result;
    }
    const std::vector<int> old_list = before.pitches();
    int removed = -1;
    if (!now.empty()) {
        std::vector<int> a = now.pitches(), b = old_list, diffs;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(diffs));
        if (out) out->debug("get_update_note: step: %.2f, diffs: %d", double(s), int(diffs.size()));
        if (diffs.empty()) {
            if (out) out->debug("get_update_note: %d", -1);
            return -1;
        }
        if (now.size() >= before.size()) {
            if (out) out->debug("get_update_note: %d", diffs.front());
            return diffs.front();
        }
        removed = diffs.front();
    }
    // A pitch was removed: the highlight stays while its lane shows notes,
    // else a neighbour of the removed pitch in the old list takes it.
    const int lane = lane_of(m_highlight_note);
    if (m_highlight_note != -1 && lane != -1 && lane_note_count(lane) > 0) result = m_highlight_note;
    else result = removed_neighbour(removed, old_list);
    if (out) out->debug("get_update_note: %d", result);
    return result;
}

// The nearer of the entries before and after the removed pitch in the old
// list (the one before on a tie); the first occurrence that has one decides.
int Note_Matrix::removed_neighbour(int removed, const std::vector<int>& old_list) const {
    for (size_t i = 0; i < old_list.size(); ++i) {
        if (old_list[i] != removed) continue;
        const bool has_prev = i > 0, has_next = i + 1 < old_list.size();
        if (!has_prev && !has_next) continue;
        if (!has_prev) return old_list[i + 1];
        if (!has_next) return old_list[i - 1];
        const int prev = old_list[i - 1], next = old_list[i + 1];
        return next - removed < removed - prev ? next : prev;
    }
    return -1;
}
