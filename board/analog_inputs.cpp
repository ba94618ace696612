/*
 * Turns analog input text, from a single argument or a whole file, into AnalogChange values and
 * reports the first mistake as a message. Both parsers share parse_analog_channel, but only the
 * file parser checks the voltage range itself. A caller of parse_analog_input has to call
 * check_analog_volts afterwards.
 */
#include "analog_inputs.h"

#include "adc.h"
#include "numbers.h"
#include "text_lines.h"

#include <cctype>
#include <cstdio>

namespace board {

bool parse_analog_channel(const std::string& text, unsigned& channel)
{
    // The length test comes first, so the three index reads stay inside the string; `channel` is
    // written only on success.
    if (text.size() != 3 || std::toupper(static_cast<unsigned char>(text[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(text[1])) != 'N' || text[2] < '0' || text[2] > '7')
        return false;
    channel = static_cast<unsigned>(text[2] - '0');
    return true;
}

bool parse_analog_input(const std::string& text, AnalogChange& change, std::string& error)
{
    std::size_t eq = text.find('=');
    // "AN0=1.25" splits at index 3 into "AN0" and "1.25". `change.at` is left as the caller set
    // it.
    if (eq == std::string::npos || !parse_analog_channel(text.substr(0, eq), change.channel) ||
        !parse_real(text.substr(eq + 1), change.volts)) {
        error = "bad analog input '" + text + "' (ANn=VOLTS, n 0 to 7, e.g. AN0=1.25)";
        return false;
    }
    return true;
}

bool check_analog_volts(double volts, double avref, std::string& error)
{
    // NaN fails both comparisons, so it is refused like a value out of range.
    if (volts >= 0 && volts <= avref)
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "input of %g V outside 0 to AVref (%g V)", volts, avref);
    error = text;
    return false;
}

bool parse_analog_file(const std::string& name, const std::string& text, double avref,
                       std::vector<AnalogChange>& changes, std::string& error)
{
    States last = 0;
    for (const TextLine& line : split_text_lines(text)) {
        if (line.fields.empty())
            continue;
        std::string place = line_place(name, line.number);
        if (line.fields.size() != 3) {
            error = place + "expected \"STATES CHANNEL VOLTS\", e.g. \"160000 AN0 2.5\"";
            return false;
        }
        AnalogChange c;
        if (!parse_change_time(line, place, last, c.at, error))
            return false;
        if (!parse_analog_channel(line.fields[1], c.channel)) {
            error = place + "bad channel '" + line.fields[1] + "' (AN0 to AN7)";
            return false;
        }
        if (!parse_real(line.fields[2], c.volts)) {
            error = place + "bad voltage '" + line.fields[2] + "'";
            return false;
        }
        if (!check_analog_volts(c.volts, avref, error)) {
            error = place + error;
            return false;
        }
        // Lines are appended as they pass, so after a failure `changes` still holds those before
        // the bad line.
        changes.push_back(c);
    }
    return true;
}

} // namespace board
