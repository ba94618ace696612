// SCI0 on a pseudo-terminal of its own (--link0): what the other end writes
// reaches SCI0 one character time apart at the rate set on its line; what
// SCI0 sends is read there. Output that nobody reads is dropped, and SCI0
// never holds the board back.
#pragma once

#include "board.h"
#include "host_output.h"
#include "host_watch.h"
#include "pacing.h"
#include "pty_link.h"

#include <cstdio>
#include <memory>
#include <poll.h>
#include <string>

namespace board {

class Sci0Link {
public:
    explicit Sci0Link(Board& board);
    ~Sci0Link();
    Sci0Link(const Sci0Link&) = delete;
    Sci0Link& operator=(const Sci0Link&) = delete;

    // Opens the pseudo-terminal and links it at `link`; prints
    // "h8board: SCI0 on PATH" on `notice`. False with a message on stderr.
    bool open(const std::string& link, Trace& trace, std::FILE* notice);
    bool is_open() const { return watch_ != nullptr; }

    // The two poll entries (master, watch); fd -1 when not open.
    void entries(pollfd* two) const;
    // After the poll: hosts coming and going, input for SCI0.
    void handle(const pollfd* two, Pacer& pacer);
    // Writes what SCI0 has sent.
    void flush();

private:
    void take_input(Pacer& pacer);
    void deliver(const std::uint8_t* buf, std::size_t n, Pacer& pacer);

    Board& board_;
    PtyLink pty_;
    std::unique_ptr<HostWatch> watch_;
    TimingLog log_;   // not kept
    HostOutput out_{log_};
};

} // namespace board
