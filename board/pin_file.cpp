#include "pin_file.h"

#include "numbers.h"
#include "ports.h"
#include "text_lines.h"

#include <cctype>

namespace board {

bool parse_pin_change(const std::string& spec, PinChange& change, std::string& error)
{
    error = "bad pin '" + spec + "' (PIN=0 or 1, PIN a port bit such as P8.0 or NMI)";
    std::size_t eq = spec.find('=');
    if (eq == std::string::npos || eq + 2 != spec.size() || (spec[eq + 1] != '0' && spec[eq + 1] != '1'))
        return false;
    std::string name = spec.substr(0, eq);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    change.level = spec[eq + 1] == '1';
    if (name == "NMI") {
        change.port = nmi_pin;
        change.bit = 0;
        return true;
    }
    std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot + 2 != name.size() || name[dot + 1] < '0' || name[dot + 1] > '7')
        return false;
    std::string port = name.substr(0, dot);
    for (int p = 0; p < port_count; ++p) {
        if (port != port_table[p].name)
            continue;
        unsigned bit = static_cast<unsigned>(name[dot + 1] - '0');
        if (!((port_table[p].bits >> bit) & 1)) {
            error = "bad pin '" + spec + "': " + port + " has no bit " + name[dot + 1];
            return false;
        }
        change.port = p;
        change.bit = bit;
        return true;
    }
    return false;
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
        if (!parse_number(line.fields[0], c.at)) {
            error = place + "bad time '" + line.fields[0] + "' (states from power-on)";
            return false;
        }
        if (c.at < last) {
            error = place + "time " + line.fields[0] + " goes back (the lines are in time order)";
            return false;
        }
        if (!parse_pin_change(line.fields[1], c, error)) {
            error = place + error;
            return false;
        }
        last = c.at;
        changes.push_back(c);
    }
    return true;
}

} // namespace board
