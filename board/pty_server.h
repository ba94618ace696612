// Puts the board on a pseudo-terminal: the host opens the slave side through
// a symbolic link; the board reads the host's bytes and rate from the master.
#pragma once

#include "board.h"

#include <string>

namespace board {

struct ServerConfig {
    std::string link;
    bool realtime = false;
    bool reset_on_close = false;
    std::string timing_log; // written at the end when set
};

// Serves until SIGINT/SIGTERM. Returns 0, or 1 with a message on stderr when
// the pseudo-terminal or the link cannot be set up.
int serve(Board& board, Trace& trace, const ServerConfig& config);

} // namespace board
