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
    bool run_after_host = false;  // the first host's end resets the chip into run mode
    std::string link0;            // SCI0's pseudo-terminal, if any
};

// Serves until SIGINT/SIGTERM or the end of the run (Board::end_status()).
// Returns 0, or 1 with a message on stderr when a pseudo-terminal or a link
// cannot be set up.
// With `gdb`, a debugger's client is served too (see gdb_server.h).
namespace gdb { class Server; }
int serve(Board& board, Trace& trace, const ServerConfig& config, gdb::Server* gdb = nullptr);

} // namespace board
