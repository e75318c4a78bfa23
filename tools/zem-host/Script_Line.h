// One line of a patch script, split into words.
#pragma once

#include <string>
#include <vector>

struct Script_Line {
    struct Word {
        std::string text;
        // Quoted or escaped in the script: the word is always a symbol, even
        // when it looks like a number.
        bool literal = false;
    };

    int number = 0;        // 1 for the first line of the script
    std::vector<Word> words;
    std::string error;     // why the line could not be split; empty when it could
};
