// SIGINT, SIGTERM and SIGHUP (the terminal has gone) as a descriptor that
// becomes readable, so that the server's poll sees them.
#pragma once

namespace board {

// Installs the handlers (and ignores SIGPIPE); false when it cannot.
bool install_stop_signals();
// Readable once a stop signal has come.
int stop_signal_fd();

} // namespace board
