// A display engine with its instance in text mode, drawn by default with the
// stand-in rasteriser's ink columns, whose pixels the tests can predict
// (see Stand_In_Rasteriser.h); Text_Ink::FreeType draws real text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine_Harness.h"
#include "text/Text_Matrix.h"

class Text_Test : public Engine_Harness {
protected:
    explicit Text_Test(Text_Ink ink = Text_Ink::Columns) : ink(ink) {}
    void SetUp() override { start("Test", Mode::Text, ink); }

    Text_Matrix& main_matrix() { return *instance().get_matrix(0); }
    // A matrix of the instance that is not in one of its slots; ids from 1
    // keep its name apart from the slot matrices'.
    std::unique_ptr<Text_Matrix> make_matrix(int cells_x, int cells_y, int cell_w, int cell_h, int id = 1);
    static void set_text(Text_Matrix& m, int col, int row, const std::string& text);

    const Text_Ink ink;
};
