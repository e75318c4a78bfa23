// A "Sequence" app's display engine: its note matrix in slot 1 (16 steps by
// 8 lanes at 120, 20 over 840 x 140 pixels) and the lane-name column in
// slot 2, drawn into the text pair while the instance stays in the mode it
// starts in. Text is rasterised by a stand-in that draws nothing, so a cell
// shows its background only.
//
//     prop("steps 0 15");                       // prop mnote 1 steps 0 15
//     prop("notes 36 43");
//     notes({{60, 0.0f, 0.25f, 100, false}});   // note 60 0. 0.25 100 0
//     draw();                                   // a forced refresh of the note matrix
//     value_at(x, y);                           // the colour value of a pixel of the text frame
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AtomList.h"
#include "Engine_Harness.h"
#include "notes/Note_Matrix.h"

class Note_Test : public Engine_Harness {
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

    // The 16-bit pixel's red, green and blue fields.
    static void fields(uint16_t value, int& r, int& g, int& b);
};
