// The text, prop and note messages as the display instance receives them,
// on an instance in text mode with its main 8 x 6 matrix (columns 120
// pixels apart, rows 27) and its Push 1 matrix of 8 x 4 cells.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "Prop_Test.h"

class Grammar_Test : public Prop_Test {
public:
    using Texts = std::map<std::pair<int, int>, std::string>;

protected:
    void SetUp() override;
    bool text(const std::string& words, bool has_index = false) { return instance().text(body(words), has_index); }
    bool mtext(const std::string& words) { return text(words, true); }
    bool prop_message(const std::string& words) { return instance().prop(body(words)); }
    bool note(const std::string& words, bool has_index = false) { return instance().note(body(words), has_index); }
    // The texts of the cells that are not empty.
    static Texts texts(Text_Matrix& m);
    // Paints or reads the drawing buffer of the instance's mode.
    void paint(uint16_t value);
    uint16_t pixel(int x, int y);
    std::vector<std::string> errors() { return out.at("err"); }
};
