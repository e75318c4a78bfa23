#include "apps/Option_Area.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "text/Text_Matrix.h"

namespace {

// A page button shows its page as 1 to 999.
constexpr size_t PAGE_TEXT_CHARS = 3;
constexpr char OFF_TEXT[] = "Off";

std::string page_text(int page_number) {
    if (page_number == -1) return "1";
    std::string text = std::to_string(int64_t(page_number) + 1);
    if (text.size() > PAGE_TEXT_CHARS) text.resize(PAGE_TEXT_CHARS);
    return text;
}

}  // namespace

constexpr float Option_Area::GREEN[4];
constexpr float Option_Area::GREY[4];
constexpr float Option_Area::YELLOW[4];
constexpr float Option_Area::CYAN[4];
constexpr float Option_Area::BLUE[4];
constexpr float Option_Area::BLACK[4];

// The menu's cells are written under the manager's lock, which every
// refresh of the menu holds too.
void Option_Area::set_bg(int column, int row, const float (&colour)[4]) {
    Text_Cell* cell = menu.get_cell(column, row);
    // A colour is written only when it differs, so an unchanged cell is not drawn again.
    if (!cell || std::equal(colour, colour + 4, cell->bg)) return;
    std::copy(colour, colour + 4, cell->bg);
    cell->dirty = true;
}

void Option_Area::set_text(int column, int row, const std::string& text) {
    Text_Cell* cell = menu.get_cell(column, row);
    if (!cell) return;
    cell->text = text;
    cell->dirty = true;
}

void Option_Area::clear_value_row(int column) {
    set_text(column, VALUE_ROW, "");
    set_bg(column, VALUE_ROW, BLACK);
}

// A value cycle in the footer puts its label over the footer's text; any
// other slot there, or none, shows that text again rather than the label
// of a slot of another page or app.
void Option_Area::restore_footer_text() {
    Text_Cell* cell = menu.get_cell(FOOTER_COLUMN, LABEL_ROW);
    if (!cell || cell->text == footer_text) return;
    set_text(FOOTER_COLUMN, LABEL_ROW, footer_text);
    set_bg(FOOTER_COLUMN, LABEL_ROW, BLACK);
}

void Option_Area::blank(int column) {
    if (column < 0 || column >= COLUMNS) return;
    if (column != FOOTER_COLUMN) {
        set_text(column, LABEL_ROW, "");
        set_bg(column, LABEL_ROW, BLACK);
    } else {
        restore_footer_text();
    }
    clear_value_row(column);
}

void Option_Area::draw_page(const Instance_Options::Page& page, int page_number) {
    for (int n = 0; n < COLUMNS; ++n) {
        if (size_t(n) < page.size() && !page[size_t(n)].is_empty()) draw_option(page, n, page_number);
        else blank(n);
    }
}

void Option_Area::draw_option(const Instance_Options::Page& page, int column, int page_number) {
    if (column < 0 || column >= COLUMNS || size_t(column) >= page.size()) return;
    const Option& o = page[size_t(column)];
    if (o.is_empty()) {
        blank(column);
        return;
    }
    const int label_row = o.is_cycle() ? LABEL_ROW : (column == FOOTER_COLUMN ? VALUE_ROW : LABEL_ROW);
    if (column == FOOTER_COLUMN && !o.is_cycle()) restore_footer_text();
    switch (o.type) {
    case OptionType::Toggle:
        set_bg(column, label_row, o.val != 0 ? GREEN : GREY);
        clear_value_row(column);
        break;
    case OptionType::Trigger:
        // A trigger has no value: below its label the row is empty, not
        // what another page or app left there.
        set_bg(column, label_row, YELLOW);
        if (label_row != VALUE_ROW) clear_value_row(column);
        break;
    case OptionType::ToggleCyan:
        set_bg(column, label_row, o.val != 0 ? CYAN : GREY);
        clear_value_row(column);
        break;
    case OptionType::NextPage:
        set_bg(column, label_row, BLUE);
        set_text(column, VALUE_ROW, page_text(page_number));
        break;
    default:
        if (o.is_cycle()) {
            const std::string& value = o.value_text();
            set_text(column, VALUE_ROW, value);
            // On black, as in a fresh menu: in the footer the cell may
            // still carry the colour of a label drawn there before.
            set_bg(column, VALUE_ROW, BLACK);
            const bool dim = o.type != OptionType::Cycle && value == OFF_TEXT;
            set_bg(column, LABEL_ROW, dim ? GREY : GREEN);
        } else {
            clear_value_row(column);
        }
        break;
    }
    set_text(column, label_row, o.label());
}
