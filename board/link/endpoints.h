// The far ends the server serves: a pseudo-terminal (the host on SCI1, or
// SCI0's --link0 peer) and the console (SCI1 on standard input and output).
//
// Every far end is bounded both ways. Its bytes are read only while fewer
// than max_input_backlog of them wait for the line: a far end that writes
// faster than the line carries then waits in its own writes, as a program
// waits on a real serial port's transmit queue, and what the chip's program
// does with the bytes (read them, overrun, ignore them) happens on the
// modelled line at its rate. Bytes for the far end wait at most
// HostOutput::max_backlog: then SCI1's far end holds the board back until
// it reads, and SCI0's drops them with a trace line, as a receiver that
// nobody empties overruns.
#pragma once

#include "board.h"
#include "host_output.h"
#include "host_watch.h"
#include "pacing.h"
#include "pty_link.h"
#include "timing_log.h"

#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>

namespace board {

// Bytes from a far end that may wait for the line.
constexpr std::size_t max_input_backlog = 4096;

// What the endpoints share: the line's far end in the board, the bytes
// waiting for the far end, and the way its bytes are handed to the line.
class Endpoint {
public:
    Endpoint(Board& board, SerialEndpoint& end, Sci& sci, Pacer& pacer);
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    virtual ~Endpoint();

    HostOutput& output() { return out_; }
    const HostOutput& output() const { return out_; }
    TimingLog& timing_log() { return log_; }

protected:
    // Room for the far end's bytes (0: leave them where they are).
    std::size_t input_room() const;
    // Bytes read from the far end now, sent at `baud`.
    void deliver(const std::uint8_t* bytes, std::size_t n, double baud);

    Board& board_;
    SerialEndpoint& end_;
    Sci& sci_;
    Pacer& pacer_;
    TimingLog log_;
    HostOutput out_;
};

// A pseudo-terminal whose slave is linked at a path; one host after another.
class PtyEndpoint : public Endpoint {
public:
    // What happens when the far end does not read: the board waits, or the
    // bytes are dropped.
    enum class WhenFull { hold_board, drop };
    PtyEndpoint(Board& board, SerialEndpoint& end, Sci& sci, Pacer& pacer, Trace& trace, const char* name,
                WhenFull when_full);

    // Opens the pseudo-terminal and makes `link` point at its slave; false
    // with a message on stderr.
    bool open(const std::string& link);
    const std::string& slave() const { return pty_.slave(); }

    bool host_present() const { return hosts_->host_present(); }
    // The two poll slots: the master (input, room for output) and the
    // watch of the slave's opens and closes.
    void fill(pollfd& data, pollfd& watch) const;
    // The longest wait while nobody has the line (microseconds; -1: none).
    long idle_wait_us() const { return hosts_->idle_wait_us(); }
    // After the poll: hosts that came or left, reported in order (a host
    // that left has had its last bytes taken and its output dropped), then
    // input. Returns whether a host came or left.
    bool handle(short data_revents, short watch_revents, const std::function<void(HostWatch::Event)>& report);
    // The host's rate, read from the pseudo-terminal (at every turn: a host
    // that has just opened the line may set it at any moment).
    void refresh_rate();
    // Writes what is due by `until`; dropped while no host is there.
    void flush(States until = never);
    // The host does not read and the board waits for it.
    bool holds_board() const { return when_full_ == WhenFull::hold_board && out_.full(); }

private:
    void take_input(bool all);
    void queue(std::uint8_t byte);

    Trace& trace_;
    const char* name_;
    WhenFull when_full_;
    PtyLink pty_;
    std::unique_ptr<HostWatch> hosts_;
    std::uint64_t dropped_ = 0;
};

// SCI1 on h8board's standard input and output, at whatever rate the
// program sets. A terminal on standard input is made raw (its settings come
// back at the end); on it, Ctrl-] then q ends h8board.
class ConsoleEndpoint : public Endpoint {
public:
    static constexpr std::uint8_t escape_byte = 0x1d;   // Ctrl-]
    static constexpr std::uint8_t quit_byte = 'q';

    ConsoleEndpoint(Board& board, Sci& sci, Pacer& pacer, Trace& trace);
    ~ConsoleEndpoint() override;

    // The two poll slots: standard input (while open and there is room) and
    // standard output (for room while it is full, and for its reader going).
    void fill(pollfd& in, pollfd& out) const;
    enum class Result { go_on, quit, output_gone };
    Result handle(short in_revents, short out_revents);
    Result flush(States until = never);
    bool holds_board() const { return out_.full(); }

private:
    Result output_failed(int error);

    Trace& trace_;
    termios saved_{};
    bool raw_ = false;
    bool input_open_ = true;
    bool escaped_ = false;   // Ctrl-] came: the next byte says what it means
};

} // namespace board
