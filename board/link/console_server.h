// --console: SCI1's line on h8board's standard input and output, raw bytes
// at whatever rate the program sets (the other end always matches it).
#pragma once

#include "board.h"

#include <string>

namespace board {

struct ConsoleConfig {
    bool realtime = false;
    std::string link0;   // SCI0's pseudo-terminal, if any
};

// Runs the board until SIGINT/SIGTERM or the end of the run. End of input
// just closes that direction of the line. Returns 0, or 1 with a message on
// stderr when the SCI0 link cannot be set up.
int serve_console(Board& board, Trace& trace, const ConsoleConfig& config);

} // namespace board
