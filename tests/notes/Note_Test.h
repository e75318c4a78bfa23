// A "Sequence" app's display engine: its note matrix in slot 1 (16 steps by
// 8 lanes at 120, 20 over 840 x 140 pixels) and the lane-name column in
// slot 2, drawn in text mode. Text is rasterised by a stand-in that draws
// nothing, so a cell shows its background only.
//
//     prop("steps 0 15");                       // prop mnote 1 steps 0 15
//     prop("notes 36 43");
//     notes({{60, 0.0f, 0.25f, 100, false}});   // note 60 0. 0.25 100 0
//     draw();                                   // a forced refresh of the note matrix
//     value_at(x, y);                           // the colour value of a pixel
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AtomList.h"
#include "Fake_App.h"
#include "engine/Lumadeck.h"
#include "engine/Lumadeck_Instance.h"
#include "notes/Note_Matrix.h"
#include "Recording_Output.h"

class Note_Test : public ::testing::Test {
public:
    // A table row's label as a test name: "pitch -1" -> "pitch_minus_1",
    // "removed, tie: the one before" -> "removed_tie_the_one_before".
    static std::string case_name(const std::string& label);

protected:
    using Note = Note_Matrix::Note;
    // The Sequence layout's step grid.
    static constexpr int GRID_X = 120, GRID_Y = 20, GRID_W = 840, GRID_H = 140;
    static constexpr int CELL_W = 50, PITCH_X = 52;

    void SetUp() override;
    void TearDown() override;

    Lumadeck_Instance& instance() { return *engine->get_instance(0); }
    Note_Matrix& grid();
    Text_Matrix& lanes();

    // Atoms parsed from text as the host parses a message.
    static AtomList words(const std::string& text);
    // A property of the note matrix: "prop mnote 1 <body>".
    bool prop(const std::string& body);
    // One note list of the notes, without a slot.
    int notes(const std::vector<Note>& list);
    static AtomList note_list(const std::vector<Note>& list);
    // Steps 0 to 15, lanes 36 to 43, and the messages they sent forgotten.
    void show();
    // A forced refresh: every grid cell and note cell drawn.
    int draw();

    uint8_t* text_buf();
    uint16_t value_at(int x, int y);
    // The 16-bit pixel's red, green and blue fields.
    static void fields(uint16_t value, int& r, int& g, int& b);

    Recording_Output out;
    Fake_Master master;
    std::unique_ptr<Lumadeck> engine;
};
