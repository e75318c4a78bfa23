// The option area of the app menu: rows 2 and 3 of the menu's 8 x 4 text
// matrix, one column per slot of the active app's current page. Column 7
// is the footer, whose row 2 holds the version text: there a slot's label
// and its row-3 content share cell (7, 3), except for value cycles, whose
// label goes over the version text. Writes mark cells dirty; the caller
// holds the manager's lock and refreshes the matrix.
#pragma once

#include <string>
#include <utility>

#include "apps/Instance_Options.h"

class Text_Matrix;

class Option_Area {
public:
    static constexpr int COLUMNS = 8;
    static constexpr int LABEL_ROW = 2;
    static constexpr int VALUE_ROW = 3;
    static constexpr int FOOTER_COLUMN = 7;

    static constexpr float GREEN[4] = {0.2f, 1.0f, 0.2f, 1.0f};
    static constexpr float GREY[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr float YELLOW[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    static constexpr float CYAN[4] = {0.2f, 1.0f, 1.0f, 1.0f};
    static constexpr float BLUE[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    static constexpr float BLACK[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    // footer_text: what row 2 of the footer shows where no value cycle's
    // label stands.
    Option_Area(Text_Matrix& menu, std::string footer_text) : menu(menu), footer_text(std::move(footer_text)) {}

    // Every column from the page: slots 0 to 7 drawn, the other columns
    // blanked. page_number is what a page button shows, -1 for "1".
    void draw_page(const Instance_Options::Page& page, int page_number);
    // Slot `column` of the page in its column; an empty slot blanks it,
    // a slot beyond the eighth or the page is not drawn.
    void draw_option(const Instance_Options::Page& page, int column, int page_number);
    // Empty text on black in rows 2 and 3; the footer's row 2 shows its
    // own text.
    void blank(int column);

private:
    void set_bg(int column, int row, const float (&colour)[4]);
    void set_text(int column, int row, const std::string& text);
    void clear_value_row(int column);
    void restore_footer_text();

    Text_Matrix& menu;
    const std::string footer_text;
};
