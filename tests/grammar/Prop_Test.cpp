/*
 * Turns message text into atom lists and gives property tests a fully drawn main matrix and one
 * switch for all fourteen engine feature flags.
 */
#include "Prop_Test.h"

AtomList body(const std::string& text) {
    AtomList list;
    list.format("%s", text.c_str());
    return list;
}

void Prop_Test::draw_all() {
    Text_Matrix& m = main_matrix();
    m.update("test", 0, 0, m.cells_x, m.cells_y, [](Text_Cell& c) { c.dirty = true; });
    // Every cell was marked dirty above, so the refresh must report drawing all cells_x times
    // cells_y of them.
    ASSERT_EQ(m.refresh(false, true, "test"), m.cells_x * m.cells_y);
    ASSERT_EQ(dirty_count(), 0);
}

void Prop_Test::all_features(bool on) {
    Lumadeck::Features& f = engine->features;
    for (bool* flag : {&f.has_fg, &f.has_bg, &f.has_erase, &f.has_overlay, &f.has_auto_fg, &f.has_view, &f.has_dims,
                       &f.has_font, &f.has_face, &f.has_size, &f.has_align, &f.has_note, &f.has_groups,
                       &f.has_capture})
        *flag = on;
}
