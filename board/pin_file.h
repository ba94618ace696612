// The input pins' changes during a run (--pin-file): lines
// "STATES PIN=LEVEL", PIN a port bit (P8.0) or NMI, LEVEL 0 or 1, STATES the
// simulated time in states from power-on, never going back. Blank lines and
// lines starting with # are skipped.
#pragma once

#include "pin_change.h"

#include <string>
#include <vector>

namespace board {

// "P8.0=0" or "NMI=1" (case of the letters free); the time is left alone.
bool parse_pin_change(const std::string& text, PinChange& change, std::string& error);
// The text of the file `name`; on a bad line returns false with
// "NAME:LINE: what is wrong" in `error`.
bool parse_pin_file(const std::string& name, const std::string& text, std::vector<PinChange>& changes,
                    std::string& error);

} // namespace board
