// The board's server: one loop that runs the board and serves its far ends,
// SCI1 on a pseudo-terminal (one host after another) or on the console, and
// SCI0 on a pseudo-terminal of its own.
#pragma once

#include "board.h"

#include <string>

namespace board {

struct ServerConfig {
    std::string link;             // SCI1's pseudo-terminal (unless console)
    bool console = false;         // SCI1 on standard input and output
    bool realtime = false;
    bool reset_on_close = false;
    bool run_after_host = false;  // a flashing host's end resets the chip into run mode
    std::string timing_log;       // written at the end when set
    std::string link0;            // SCI0's pseudo-terminal, if any
};

struct ServeResult {
    bool served = false; // the far ends were set up and the board ran
    // 0, or 1: a far end could not be set up (with a message on stderr; the
    // board did not run), the console's output has gone, or the timing log
    // could not be written.
    int status = 0;
};

namespace gdb { class Server; }

// Serves until a stop signal (SIGINT, SIGTERM, SIGHUP), the console's
// escape or the end of the run (Board::end_status()); with `gdb`, a
// debugger's client too (see gdb_server.h), which may also end it.
ServeResult serve(Board& board, Trace& trace, const ServerConfig& config, gdb::Server* gdb = nullptr);

} // namespace board
