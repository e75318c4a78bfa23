// A display engine with its instance in text mode, drawn with a stand-in
// rasteriser whose pixels the tests can predict: character i, unless it is
// a blank, is two columns of ink (2 + 4i and 3 + 4i), rows 1 to height - 2,
// in the text colour, on the canvas the render erased.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "Fake_App.h"
#include "Recording_Output.h"
#include "text/Text_Matrix.h"

using Test_Master = Fake_Master;

// What the stand-in rasteriser was last asked to draw.
struct Stand_In {
    bool row_marker = false;  // column 0 carries the canvas row number
    int calls = 0;
    std::string text;
    float color[4] = {};
    long align = 0;
    double size_px = 0;
};

class Text_Test : public ::testing::Test {
protected:
    explicit Text_Test(bool stand_in = true) : use_stand_in(stand_in) {}
    void SetUp() override;
    void TearDown() override;

    Lumadeck_Instance& instance() { return *engine->get_instance(0); }
    Text_Matrix& main_matrix() { return *instance().get_matrix(0); }
    // A matrix of the instance that is not in one of its slots; ids from 1
    // keep its name apart from the slot matrices'.
    std::unique_ptr<Text_Matrix> make_matrix(int cells_x, int cells_y, int cell_w, int cell_h, int id = 1);
    uint8_t* text_buf();
    static uint16_t value_at(const uint8_t* buf, int x, int y);
    uint16_t value_at(int x, int y) { return value_at(text_buf(), x, y); }
    static void set_text(Text_Matrix& m, int col, int row, const std::string& text);

    // The canvas column of the first ink column of character i.
    static int ink_column(int i) { return 2 + 4 * i; }
    static bool is_ink_column(int c);
    static bool is_ink(int c, int r, int height) { return is_ink_column(c) && r >= 1 && r <= height - 2; }

    Recording_Output out;
    Test_Master master;
    Stand_In raster;
    std::unique_ptr<Lumadeck> engine;
    const bool use_stand_in;
};
