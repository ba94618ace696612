/*
 * Reads a table of input pin changes, a time and a "PIN=LEVEL" field to a line, and appends them
 * to the caller's list. NMI is handled here, while port bits go through the parser of --pin, so
 * both places take the same spelling. Reading stops at the first bad line; changes read before it
 * stay in the list.
 */
#include "pin_file.h"

#include "numbers.h"
#include "ports.h"
#include "text_lines.h"

#include <cctype>

namespace board {

bool parse_pin_change(const std::string& text, PinChange& change, std::string& error)
{
    std::string name = text.substr(0, text.find('='));
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "NMI") {
        // A bare "NMI" gets here too, since without '=' the name is the whole text. The length
        // test comes first and guards text[4].
        if (text.size() != 5 || (text[4] != '0' && text[4] != '1')) {
            error = "bad pin '" + text + "' (NMI=0 or NMI=1)";
            return false;
        }
        change.port = nmi_pin;
        change.bit = 0;
        change.level = text[4] == '1';
        return true;
    }
    PinLevel pin{};   // a port bit, as --pin takes it
    if (!parse_pin_level(text, pin, error))
        return false;
    change.port = pin.port;
    change.bit = pin.bit;
    change.level = pin.level;
    return true;
}

bool parse_pin_file(const std::string& name, const std::string& text, std::vector<PinChange>& changes,
                    std::string& error)
{
    States last = 0;
    for (const TextLine& line : split_text_lines(text)) {
        if (line.fields.empty())
            continue;
        std::string place = line_place(name, line.number);
        if (line.fields.size() != 2) {
            error = place + "expected \"STATES PIN=LEVEL\", e.g. \"160000 NMI=0\"";
            return false;
        }
        PinChange c;
        if (!parse_change_time(line, place, last, c.at, error))
            return false;
        if (!parse_pin_change(line.fields[1], c, error)) {
            // parse_pin_change knows neither file nor line, so the place is added here.
            error = place + error;
            return false;
        }
        changes.push_back(c);
    }
    return true;
}

} // namespace board
