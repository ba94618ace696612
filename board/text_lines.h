// The lines of a small text input file (--pin-file, --analog-file), split
// into fields at blanks, with their line numbers.
#pragma once

#include <string>
#include <vector>

namespace board {

struct TextLine {
    unsigned number;                   // from 1
    std::vector<std::string> fields;   // none for a blank or # line
};

// A line ending in CR LF counts as one ending in LF.
std::vector<TextLine> split_text_lines(const std::string& text);
// "NAME:LINE: " for messages about a line.
std::string line_place(const std::string& name, unsigned number);

} // namespace board
