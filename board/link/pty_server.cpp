#include "pty_server.h"

#include "gdb_server.h"
#include "host_output.h"
#include "host_watch.h"
#include "pacing.h"
#include "pty_link.h"
#include "sci0_link.h"
#include "stop_signal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace board {

namespace {

constexpr long backlog_wait_us = 10000; // while the host does not read
constexpr int linger_steps = 30;         // 0.3 s for the host to read the last bytes
constexpr useconds_t linger_step_us = 10000;
// Host bytes taken from the pseudo-terminal before they are on the line: a
// host that writes faster than the line rate then waits in its writes, as
// on a real UART, instead of filling the board's memory.
constexpr std::size_t max_host_backlog = 4096;

// One host after another on the pseudo-terminal.
class Server {
public:
    Server(Board& board, Trace& trace, const ServerConfig& config, PtyLink& pty, HostWatch& hosts, Sci0Link& sci0,
           gdb::Server* gdb)
        : board_(board), trace_(trace), config_(config), pty_(pty), hosts_(hosts), sci0_(sci0), gdb_(gdb),
          pacer_(board, config.realtime), out_(log_)
    {
        if (gdb_)
            gdb_->on_hold = [this](bool held) { held ? pacer_.freeze() : pacer_.thaw(); };
        board_.to_host = [this](std::uint8_t b) {
            out_.push(b, board_.scheduler().now(), board_.sci1().char_time());
        };
        if (!config.timing_log.empty())
            log_.enable();
        log_.set_origin(board_.clock_hz(), pacer_.sim0(), pacer_.wall0_ns());
    }
    ~Server() { board_.to_host = nullptr; }

    void run()
    {
        board_.power_on();
        for (;;) {
            refresh_rate(false);
            Board::Run r = turn();
            if (hosts_.host_present())
                out_.flush(pty_.master(), pacer_.output_until());
            else
                out_.clear();
            sci0_.flush();
            if (r == Board::Run::ended) {
                linger();
                break;
            }
            pollfd fds[5 + gdb::Server::poll_entries] = {hosts_.master_entry(input_room() > 0, out_.blocked()),
                                                         {stop_signal_fd(), POLLIN, 0}, hosts_.watch_entry()};
            sci0_.entries(fds + 3);
            int nfds = 5;
            if (gdb_) {
                gdb_->entries(fds + 5);
                nfds += gdb::Server::poll_entries;
            }
            long long wait = wait_ns(r);
            timespec limit = {static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
            int rc = ppoll(fds, static_cast<nfds_t>(nfds), wait < 0 ? nullptr : &limit, nullptr);
            if (rc < 0 && errno != EINTR)
                break;
            // The last byte of a stream leaves before the board runs on.
            if (pacer_.woke(rc == 0) && hosts_.host_present())
                out_.flush(pty_.master(), pacer_.output_until());
            if (fds[1].revents & POLLIN)
                break;
            sci0_.handle(fds + 3, pacer_);
            if (gdb_)
                gdb_->handle(fds + 5);
            if (hosts_.update(fds[0].revents, fds[2].revents, [this](HostWatch::Event e) { on_host(e); }))
                continue;
            if (hosts_.host_present() && (fds[0].revents & POLLIN))
                take_input();
        }
        trace_.log(board_.now(), "board", "stopped");
    }

    bool save_log() const { return log_.save(config_.timing_log); }

private:
    // The run has ended: bytes still in the pseudo-terminal are lost when
    // its master closes, so a host that is there gets a moment to read them.
    void linger()
    {
        if (!hosts_.host_present() && !sci0_.is_open())
            return;
        for (int i = 0; i < linger_steps; ++i) {
            out_.flush(pty_.master());
            sci0_.flush();
            usleep(linger_step_us);
        }
    }

    // The host's rate, read from the pseudo-terminal: at every input and
    // otherwise every few milliseconds (it changes only when the host sets it).
    void refresh_rate(bool now)
    {
        auto t = std::chrono::steady_clock::now();
        if (!now && t - rate_checked_ < std::chrono::milliseconds(5))
            return;
        rate_checked_ = t;
        board_.set_host_baud(pty_.host_rate(board_.host_baud()));
    }

    Board::Run turn()
    {
        if (gdb_) {
            gdb_->before_turn();
            if (gdb_->ending())
                return Board::Run::ended;
            if (gdb_->holds())
                return Board::Run::idle;
        }
        if (out_.full())
            return Board::Run::limit;
        if (!board_.powered())
            return Board::Run::idle;
        Board::Run r = pacer_.run(&out_.last_pushed());
        return gdb_ ? gdb_->after_turn(r) : r;
    }

    long long wait_ns(Board::Run r)
    {
        if (out_.full())
            return backlog_wait_us * 1000;
        if (r == Board::Run::idle && hosts_.idle_wait_us() >= 0)
            return hosts_.idle_wait_us() * 1000LL;
        return pacer_.wait_ns(r, out_.next_due(), out_.last_due(), out_.last_pushed());
    }

    std::size_t input_room() const
    {
        std::size_t backlog = board_.host_backlog();
        return backlog < max_host_backlog ? max_host_backlog - backlog : 0;
    }

    // Reads what the host wrote, as much as the backlog has room for (or all
    // of it, when the host has gone).
    void take_input(bool all = false)
    {
        while (take_some(all ? max_host_backlog : input_room()) && all) {
        }
    }

    bool take_some(std::size_t room)
    {
        std::uint8_t buf[max_host_backlog];
        if (room == 0)
            return false;
        ssize_t n = read(pty_.master(), buf, std::min(room, sizeof buf));
        if (n <= 0)
            return false;
        refresh_rate(true);
        double baud = board_.host_baud();
        pacer_.catch_up();
        States sim = pacer_.input_time();
        board_.host_send(buf, static_cast<std::size_t>(n), baud, sim);
        if (log_.enabled())
            log_.read(static_cast<std::size_t>(n), baud, sim, board_.host_line_busy_until(),
                      std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
        return true;
    }

    void on_host(HostWatch::Event e)
    {
        if (e == HostWatch::Event::came) {
            trace_.log(board_.now(), "board", "host opened the line");
            if (!hosts_.host_present() && !board_.powered())
                board_.power_on();
            return;
        }
        take_input(true); // what the host wrote before it closed
        out_.clear();
        hosts_.drop_unread();
        trace_.log(board_.now(), "board", "host closed the line");
        if (config_.run_after_host && board_.mode() == ChipMode::boot) {
            // As if the mode pins were moved and reset pressed.
            board_.set_mode(ChipMode::run);
            if (board_.powered())
                board_.reset_chip(ResetCause::reset_pin);
            else
                board_.power_on();
            return;
        }
        if (config_.reset_on_close && board_.powered())
            board_.power_off("host closed the line (--reset-on-close)");
    }

    Board& board_;
    Trace& trace_;
    const ServerConfig& config_;
    PtyLink& pty_;
    HostWatch& hosts_;
    Sci0Link& sci0_;
    gdb::Server* gdb_;
    Pacer pacer_;
    TimingLog log_;
    HostOutput out_;
    std::chrono::steady_clock::time_point rate_checked_;
};

} // namespace

int serve(Board& board, Trace& trace, const ServerConfig& config, gdb::Server* gdb)
{
    PtyLink pty;
    if (!pty.open())
        return 1;
    if (!install_stop_signals()) {
        std::fprintf(stderr, "h8board: cannot set up signal handling\n");
        return 1;
    }
    HostWatch hosts(pty.master(), pty.slave());
    if (!pty.make_link(config.link))
        return 1;
    trace.log(board.now(), "board", "listening on %s (%s)", config.link.c_str(), pty.slave().c_str());
    Sci0Link sci0(board);
    if (!config.link0.empty() && !sci0.open(config.link0, trace, stdout))
        return 1;
    std::printf("h8board: listening on %s\n", config.link.c_str());
    std::fflush(stdout);
    Server server(board, trace, config, pty, hosts, sci0, gdb);
    server.run();
    if (!config.timing_log.empty() && !server.save_log()) {
        std::fprintf(stderr, "h8board: cannot write %s\n", config.timing_log.c_str());
        return 1;
    }
    return 0;
}

} // namespace board
