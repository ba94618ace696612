// The files of inputs that change during a run (--pin-file, --analog-file)
// and the fixed A/D inputs (--analog, --avref), given to the board.
#pragma once

#include "board.h"
#include "options.h"

namespace board {

// 0 when all went in; else h8board's exit status (1: a file cannot be
// read, 2: bad content), the message written to standard error.
int load_inputs(const Options& options, Board& board);

} // namespace board
