// The lines of a small text input file (--pin-file, --analog-file), split
// into fields at blanks, with their line numbers.
#pragma once

#include <cstdint>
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
// The first field of a line of timed changes: states from power-on into
// `at`, not before the time of the line above (`last`, then moved on). False
// with a message that starts with `place`.
bool parse_change_time(const TextLine& line, const std::string& place, std::uint64_t& last, std::uint64_t& at,
                       std::string& error);

} // namespace board
