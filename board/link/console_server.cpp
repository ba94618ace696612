/*
 * Runs the board in one loop that joins SCI1 to standard input and output until a stop signal, the
 * end of the run or a failed wait. Each turn runs the board through the pacer, writes what came
 * out, waits in ppoll for input, a signal or the SCI0 link, and then hands input to the board.
 * Output collects in a HostOutput, and once that is full the board stands still until it drains.
 */
#include "console_server.h"

#include "host_output.h"
#include "pacing.h"
#include "sci0_link.h"
#include "stop_signal.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace board {

namespace {

// A terminal on standard input gives the bytes as they are typed, unechoed;
// its settings come back at the end.
class RawInput {
public:
    RawInput()
    {
        if (isatty(0) && tcgetattr(0, &saved_) == 0) {
            termios raw = saved_;
            cfmakeraw(&raw);
            raw.c_oflag = saved_.c_oflag;   // keep the output's newline handling
            // Remembers only a change that worked, so the destructor leaves the terminal alone
            // when standard input is a pipe or the call failed.
            restore_ = tcsetattr(0, TCSANOW, &raw) == 0;
        }
    }
    ~RawInput()
    {
        if (restore_)
            tcsetattr(0, TCSANOW, &saved_);
    }

private:
    termios saved_{};
    bool restore_ = false;
};

} // namespace

int serve_console(Board& board, Trace& trace, const ConsoleConfig& config)
{
    if (!install_stop_signals()) {
        std::fprintf(stderr, "h8board: cannot set up signal handling\n");
        return 1;
    }
    Sci0Link sci0(board);
    if (!config.link0.empty() && !sci0.open(config.link0, trace, stderr))
        return 1;
    // Made after the steps that can return early, so a failed start leaves the terminal as it was.
    RawInput raw;
    TimingLog log;   // not kept
    HostOutput out(log);
    board.to_host = [&](std::uint8_t b) { out.push(b, board.scheduler().now(), board.sci1().char_time()); };
    board.host_follows_chip_rate();   // the console reads at the rate the program sets
    Pacer pacer(board, config.realtime);
    bool input_open = true;
    trace.log(board.now(), "board", "console on standard input and output");
    board.power_on();
    for (;;) {
        Board::Run r = out.full() ? Board::Run::limit : pacer.run();
        out.flush(1);
        sci0.flush();
        if (r == Board::Run::ended)
            break;
        pollfd fds[4] = {{input_open ? 0 : -1, POLLIN, 0}, {stop_signal_fd(), POLLIN, 0}};
        sci0.entries(fds + 2);
        // Standard output is not among the polled descriptors, so a full queue is tried again
        // after 10 ms.
        long wait = out.full() ? 10000 : pacer.wait_us(r);
        // A wait of 1500000 us becomes 1 s and 500000000 ns; a negative one passes no limit.
        timespec limit = {wait / 1000000, (wait % 1000000) * 1000};
        int rc = ppoll(fds, 4, wait < 0 ? nullptr : &limit, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        sci0.handle(fds + 2, pacer);
        if (input_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t buf[4096];
            ssize_t n = read(0, buf, sizeof buf);
            if (n > 0) {
                pacer.catch_up();
                board.host_send(buf, static_cast<std::size_t>(n), board.sci1().baud());
            } else if (n == 0 || errno != EINTR) {
                input_open = false;
                trace.log(board.now(), "board", "end of the console's input");
            }
        }
    }
    out.flush(1);
    // The callback refers to out, which ends with this function, while the board lives on.
    board.to_host = nullptr;
    trace.log(board.now(), "board", "stopped");
    return 0;
}

} // namespace board
