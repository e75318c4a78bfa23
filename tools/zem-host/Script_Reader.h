// Reads a patch script line by line and splits each line into words.
//
// Words are separated by blanks and tabs. A double quote starts or ends a
// quoted part, in which blanks belong to the word; a backslash takes the
// next character as it is. A word with a quoted or escaped part is literal.
// A '#' that starts a word outside quotes starts a comment that runs to the
// end of the line. A UTF-8 byte order mark before the first line is
// skipped. Lines are read one at a time, so a script on standard input runs
// as it is typed.
#pragma once

#include <istream>
#include <string>

#include "Script_Line.h"

class Script_Reader {
public:
    explicit Script_Reader(std::istream& in);

    // The next line that holds words or an error; false at the end of the
    // script. Blank and comment-only lines are passed over.
    bool next(Script_Line* line);

    // Splits one line of text.
    static Script_Line split(const std::string& text, int number);

private:
    std::istream& in;
    int number = 0;
};
