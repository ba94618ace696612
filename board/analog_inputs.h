// The A/D converter's inputs from the command line: --analog AN0=1.25 (from
// power-on) and --analog-file with lines "STATES CHANNEL VOLTS" (CHANNEL AN0
// to AN7, STATES the simulated time in states from power-on, never going
// back). Blank lines and lines starting with # are skipped. Volts are 0 to
// AVref.
#pragma once

#include "scheduler.h"

#include <string>
#include <vector>

namespace board {

struct AnalogChange {
    States at = 0;
    unsigned channel = 0;
    double volts = 0;
};

// "AN0".."AN7" (case free).
bool parse_analog_channel(const std::string& text, unsigned& channel);
// "AN0=1.25"; the range against AVref is checked by check_analog_volts.
bool parse_analog_input(const std::string& text, AnalogChange& change, std::string& error);
bool check_analog_volts(double volts, double avref, std::string& error);
// The text of the file `name`; on a bad line returns false with
// "NAME:LINE: what is wrong" in `error`.
bool parse_analog_file(const std::string& name, const std::string& text, double avref,
                       std::vector<AnalogChange>& changes, std::string& error);

} // namespace board
