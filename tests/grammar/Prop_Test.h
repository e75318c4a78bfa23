// Property keywords sent to the main 8 x 6 text matrix of a text-mode
// instance, with message bodies written as text ("text fg 0 0 1 0 0 1").
#pragma once

#include <string>

#include "AtomList.h"
#include "Text_Test_Fixture.h"

// A message body parsed as the host parses message text: numbers become
// longs or floats, anything else a symbol.
AtomList body(const std::string& text);

class Prop_Test : public Text_Test {
protected:
    bool prop(const std::string& text, bool has_index = false) { return main_matrix().prop(body(text), has_index); }
    Text_Cell& cell(int col, int row) { return *main_matrix().get_cell(col, row); }
    // Every cell drawn once, so that nothing is dirty and the caches hold a picture.
    void draw_all();
    int dirty_count() { return main_matrix().get_num_dirty(); }
    void all_features(bool on);
};
