/*
 * Prepares line-based input for parsers that work on fields. Splitting keeps an entry for every
 * line, blank and comment lines included, so a caller has to skip entries without fields before it
 * asks for a time. The time check carries the previous time from call to call through its
 * reference argument.
 */
#include "text_lines.h"

#include "numbers.h"

namespace board {

std::vector<TextLine> split_text_lines(const std::string& text)
{
    std::vector<TextLine> lines;
    std::size_t at = 0;
    for (unsigned number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TextLine l{number, {}};
        // Only a # in the first column counts; after a blank it starts an ordinary field.
        if (!line.empty() && line[0] == '#') {
            lines.push_back(l);
            continue;
        }
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t')
                ++j;
            l.fields.push_back(line.substr(i, j - i));
            i = j;
        }
        lines.push_back(l);
    }
    return lines;
}

std::string line_place(const std::string& name, unsigned number)
{
    return name + ":" + std::to_string(number) + ": ";
}

bool parse_change_time(const TextLine& line, const std::string& place, std::uint64_t& last, std::uint64_t& at,
                       std::string& error)
{
    if (!parse_number(line.fields[0], at)) {
        error = place + "bad time '" + line.fields[0] + "' (states from power-on)";
        return false;
    }
    // Equal times pass, so several changes can share one moment: after 500, another 500 is
    // accepted and 499 is refused.
    if (at < last) {
        error = place + "time " + line.fields[0] + " goes back (the lines are in time order)";
        return false;
    }
    last = at;
    return true;
}

} // namespace board
