/*
 * Reads script lines from a stream and splits each into words. next reads one line at a time,
 * strips a byte order mark on the first line, numbers every physical line and skips lines without
 * words. split is a single pass over the characters, tracking quote state and whether a word is
 * open.
 */
#include "Script_Reader.h"

namespace {

// Editors on some systems start a UTF-8 file with it; it is no part of the
// script's first word.
const std::string BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A '\r' counts as a blank so that lines with CRLF endings split the same as LF lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

Script_Reader::Script_Reader(std::istream& in) : in(in) {}

bool Script_Reader::next(Script_Line* line) {
    std::string text;
    while (std::getline(in, text)) {
        // number is still 0 only before the first line, so a mark anywhere later is kept.
        if (number == 0 && text.compare(0, BYTE_ORDER_MARK.size(), BYTE_ORDER_MARK) == 0)
            text.erase(0, BYTE_ORDER_MARK.size());
        *line = split(text, ++number);
        // The number goes up for blank and comment lines too, so each reported number matches the
        // file's line.
        if (!line->words.empty() || !line->error.empty()) return true;
    }
    return false;
}

Script_Line Script_Reader::split(const std::string& text, int number) {
    Script_Line line;
    line.number = number;
    Script_Line::Word word;
    bool in_word = false, quoted = false;
    auto finish_word = [&] {
        if (in_word) line.words.push_back(word);
        word = Script_Line::Word{};
        in_word = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quoted && is_blank(c)) {
            finish_word();
        } else if (!quoted && !in_word && c == '#') {
            break;
        } else if (c == '"') {
            quoted = !quoted;
            // Marking the word open here lets "" stand as an empty literal word.
            word.literal = in_word = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            word.text += text[++i];
            word.literal = in_word = true;
        } else {
            word.text += c;
            in_word = true;
        }
    }
    if (quoted) {
        // The partial words are dropped so that a line with an error is never run.
        line.words.clear();
        line.error = "unterminated quote";
        return line;
    }
    finish_word();
    return line;
}
