/*
 * Implements the note-matrix fixture. SetUp starts the Sequence app in text mode and checks that
 * slot 1 holds a Note_Matrix, so grid() and lanes() can cast and dereference without checking
 * again. words parses text through AtomList::format, prop adds the "mnote 1" prefix, and note_list
 * flattens each note into five atoms: pitch, start, length, velocity and muted.
 */
#include "Note_Test.h"

#include <cctype>

void Note_Test::SetUp() {
    start("Sequence", Mode::Text, Text_Ink::None, false);
    ASSERT_NE(dynamic_cast<Note_Matrix*>(instance().get_matrix(1)), nullptr);
}

Note_Matrix& Note_Test::grid() {
    return *dynamic_cast<Note_Matrix*>(instance().get_matrix(1));
}

Text_Matrix& Note_Test::lanes() {
    return *instance().get_matrix(2);
}

AtomList Note_Test::words(const std::string& text) {
    AtomList list;
    list.format("%s", text.c_str());
    return list;
}

bool Note_Test::prop(const std::string& body) {
    return grid().prop(words("mnote 1 " + body), true);
}

AtomList Note_Test::note_list(const std::vector<Note>& list) {
    AtomList atoms;
    for (const Note& n : list) {
        atoms.push(n.note);
        atoms.push(double(n.start));
        atoms.push(double(n.len));
        atoms.push(n.vel);
        atoms.push(n.muted ? 1 : 0);
    }
    return atoms;
}

int Note_Test::notes(const std::vector<Note>& list) {
    return grid().note(note_list(list), false);
}

void Note_Test::show() {
    prop("steps 0 15");
    prop("notes 36 43");
    out.clear();
}

int Note_Test::draw() {
    return grid().refresh(false, true, "test");
}

void Note_Test::fields(uint16_t value, int& r, int& g, int& b) {
    // The buffer holds the value's high byte first: the pixel is little-endian.
    const unsigned pixel = unsigned(value >> 8) | unsigned(value & 0xFF) << 8;
    // Red is in the low 5 bits, green in the next 6 and blue in the top 5; the value 0x1F00 swaps
    // to pixel 0x001F, which gives r 31, g 0, b 0.
    r = int(pixel & 0x1F);
    g = int((pixel >> 5) & 0x3F);
    b = int(pixel >> 11);
}

std::string Note_Test::case_name(const std::string& label) {
    std::string name;
    const auto word = [&name](const std::string& w) {
        if (!name.empty() && name.back() != '_') name += '_';
        name += w;
    };
    // Letters and digits are kept, a minus becomes its own "minus_" word, any other run becomes
    // one underscore, and trailing underscores are trimmed.
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (c == '-') word("minus_");
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}
