/*
 * Builds loose text matrices and fills cells for the text tests.
 */
#include "Text_Test_Fixture.h"

std::unique_ptr<Text_Matrix> Text_Test::make_matrix(int cells_x, int cells_y, int cell_w, int cell_h, int id) {
    return std::make_unique<Text_Matrix>(&instance(), "M", false, cells_x, cells_y, id, cell_w, cell_h, 2, 1);
}

void Text_Test::set_text(Text_Matrix& m, int col, int row, const std::string& text) {
    Text_Cell* cell = m.get_cell(col, row);
    // A failed ASSERT returns from set_text only, so the calling test carries on unless it checks
    // for fatal failures.
    ASSERT_NE(cell, nullptr);
    cell->text = text;
    cell->dirty = true;
}
