#include "server.h"

#include "endpoints.h"
#include "gdb_server.h"
#include "pacing.h"
#include "stop_signal.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace board {

namespace {

constexpr long long backlog_wait_ns = 10'000'000; // while SCI1's far end does not read
constexpr int linger_steps = 30;                  // 0.3 s for the hosts to read the last bytes
constexpr useconds_t linger_step_us = 10000;
// A host that opens the line while the chip is held in reset: the chip
// leaves it this long after the open, as a user presses reset once the
// terminal is up, so that a terminal program has set its line (its rate)
// before the program's first byte.
constexpr std::chrono::milliseconds release_delay(50);

// The poll slots of the loop, one name each. A new kind of input gets a
// slot here, its entry in fill() and its handling in serve_once().
enum Slot : std::size_t {
    stop_slot,  // the stop signals' pipe
    sci1_data,  // SCI1: the pseudo-terminal's master, or standard input
    sci1_side,  // SCI1: the watch of the slave, or standard output
    sci0_data,  // SCI0's master
    sci0_side,  // SCI0's watch
    gdb_listen, // --gdb: the listening socket
    gdb_client, // --gdb: the client's connection
    slot_count
};
using Slots = std::array<pollfd, slot_count>;

class Server {
public:
    Server(Board& board, Trace& trace, const ServerConfig& config, gdb::Server* gdb)
        : board_(board), trace_(trace), config_(config), pacer_(board, config.realtime), gdb_(gdb)
    {
        if (gdb_) {
            gdb_->on_hold = [this](bool held) { held ? pacer_.freeze() : pacer_.thaw(); };
            gdb_->notice = config.console ? stderr : stdout;
        }
    }

    // Sets up the far ends; false with a message on stderr.
    bool open()
    {
        if (!install_stop_signals()) {
            std::fprintf(stderr, "h8board: cannot set up signal handling\n");
            return false;
        }
        std::FILE* notice = config_.console ? stderr : stdout;
        if (config_.console) {
            console_ = std::make_unique<ConsoleEndpoint>(board_, board_.sci1(), pacer_, trace_);
            trace_.log(board_.now(), "board", "console on standard input and output");
        } else {
            host_ = std::make_unique<PtyEndpoint>(board_, board_.sci1_end(), board_.sci1(), pacer_, trace_, "SCI1",
                                                  PtyEndpoint::WhenFull::hold_board);
            if (!host_->open(config_.link))
                return false;
            if (!config_.timing_log.empty())
                host_->timing_log().enable();
            host_->timing_log().set_origin(board_.clock_hz(), pacer_.sim0(), pacer_.wall0_ns());
            trace_.log(board_.now(), "board", "listening on %s (%s)", config_.link.c_str(), host_->slave().c_str());
        }
        if (!config_.link0.empty()) {
            link0_ = std::make_unique<PtyEndpoint>(board_, board_.sci0_end(), board_.sci0(), pacer_, trace_, "SCI0",
                                                   PtyEndpoint::WhenFull::drop);
            if (!link0_->open(config_.link0))
                return false;
            trace_.log(board_.now(), "board", "SCI0 on %s (%s)", config_.link0.c_str(), link0_->slave().c_str());
            std::fprintf(notice, "h8board: SCI0 on %s\n", config_.link0.c_str());
        }
        if (host_)
            std::fprintf(notice, "h8board: listening on %s\n", config_.link.c_str());
        std::fflush(notice);
        trace_.flush();
        return true;
    }

    // Runs until the end; 0, or 1 when the console's output has gone.
    int run()
    {
        board_.power_on();
        int status = 0;
        while (serve_once(status)) {
        }
        linger(status);
        trace_.log(board_.now(), "board", "stopped");
        return status;
    }

    bool save_log()
    {
        if (!host_ || config_.timing_log.empty() || host_->timing_log().save(config_.timing_log))
            return true;
        std::fprintf(stderr, "h8board: cannot write %s (--timing-log): %s\n", config_.timing_log.c_str(),
                     std::strerror(errno ? errno : EIO));
        return false;
    }

private:
    HostOutput& sci1_output() { return host_ ? host_->output() : console_->output(); }
    bool sci1_holds_board() const { return host_ ? host_->holds_board() : console_->holds_board(); }

    // One turn: run the board, write what is due, wait for the far ends,
    // serve them. False when the loop ends (`status` set).
    bool serve_once(int& status)
    {
        if (host_)
            host_->refresh_rate();
        if (link0_)
            link0_->refresh_rate();
        release_when_due();
        Board::Run r = turn();
        if (!flush_sci1(pacer_.output_until(), status))
            return false;
        if (link0_)
            link0_->flush(pacer_.output_until());
        if (r == Board::Run::ended) {
            lingering_ = true;
            return false;
        }
        Slots slots = fill();
        long long wait = wait_ns(r);
        if (wait != 0)
            trace_.flush(); // the trace is up to date whenever the board waits
        timespec limit = {static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
        int rc = ppoll(slots.data(), slots.size(), wait < 0 ? nullptr : &limit, nullptr);
        if (rc < 0 && errno != EINTR)
            return false;
        // The last byte of a stream leaves before the board runs on.
        if (pacer_.woke(rc == 0) && !flush_sci1(pacer_.output_until(), status))
            return false;
        if (slots[stop_slot].revents & POLLIN)
            return false;
        if (gdb_)
            gdb_->handle(&slots[gdb_listen]);
        if (link0_)
            link0_->handle(slots[sci0_data].revents, slots[sci0_side].revents, [](HostWatch::Event) {});
        if (host_)
            host_->handle(slots[sci1_data].revents, slots[sci1_side].revents,
                          [this](HostWatch::Event e) { on_host(e); });
        if (console_) {
            switch (console_->handle(slots[sci1_data].revents, slots[sci1_side].revents)) {
            case ConsoleEndpoint::Result::go_on:
                break;
            case ConsoleEndpoint::Result::quit:
                return false;
            case ConsoleEndpoint::Result::output_gone:
                status = 1;
                return false;
            }
        }
        return true;
    }

    Slots fill() const
    {
        Slots s;
        s.fill({-1, 0, 0});
        s[stop_slot] = {stop_signal_fd(), POLLIN, 0};
        if (host_)
            host_->fill(s[sci1_data], s[sci1_side]);
        if (console_)
            console_->fill(s[sci1_data], s[sci1_side]);
        if (link0_)
            link0_->fill(s[sci0_data], s[sci0_side]);
        if (gdb_)
            gdb_->entries(&s[gdb_listen]);
        return s;
    }

    bool flush_sci1(States until, int& status)
    {
        if (host_) {
            host_->flush(until);
            return true;
        }
        if (console_->flush(until) == ConsoleEndpoint::Result::go_on)
            return true;
        status = 1;
        return false;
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
        if (sci1_holds_board())
            return Board::Run::limit;
        if (!board_.powered())
            return Board::Run::idle;
        Board::Run r = pacer_.run(&sci1_output().last_pushed());
        return gdb_ ? gdb_->after_turn(r) : r;
    }

    void release_when_due()
    {
        if (!release_pending_ || std::chrono::steady_clock::now() < release_at_)
            return;
        release_pending_ = false;
        board_.release_reset();
    }

    long long wait_ns(Board::Run r)
    {
        if (release_pending_)
            return std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              release_at_ - std::chrono::steady_clock::now())
                                              .count());
        if (sci1_holds_board())
            return backlog_wait_ns;
        if (r == Board::Run::idle && host_ && host_->idle_wait_us() >= 0)
            return host_->idle_wait_us() * 1000LL;
        const HostOutput& out = sci1_output();
        return pacer_.wait_ns(r, out.next_due(), out.last_due(), out.last_pushed());
    }

    // The run has ended: bytes still in a pseudo-terminal are lost when its
    // master closes, so a host that is there gets a moment to read them.
    void linger(int& status)
    {
        if (console_ && status == 0)
            flush_sci1(never, status);
        if (!lingering_)
            return;
        bool someone = (host_ && host_->host_present()) || (link0_ && link0_->host_present());
        for (int i = 0; someone && i < linger_steps; ++i) {
            if (host_)
                host_->flush();
            if (link0_)
                link0_->flush();
            usleep(linger_step_us);
        }
    }

    // SCI1's hosts: the development loop of boot mode, run mode and back.
    void on_host(HostWatch::Event e)
    {
        if (e == HostWatch::Event::came) {
            trace_.log(board_.now(), "board", "host opened the line");
            if (board_.reset_held()) {
                release_pending_ = true;
                release_at_ = std::chrono::steady_clock::now() + release_delay;
            } else if (!host_->host_present() && !board_.powered())
                board_.power_on();
            trace_.flush();
            return;
        }
        trace_.log(board_.now(), "board", "host closed the line");
        release_pending_ = false;
        if (config_.run_after_host && board_.mode() == ChipMode::boot) {
            // As if the mode pins were moved: the chip waits in reset for a
            // terminal, so that the program's first output reaches it.
            board_.set_mode(ChipMode::run);
            board_.hold_reset("until a host opens the line (--run-after-host)");
        } else if (config_.reset_on_close && board_.powered()) {
            if (config_.run_after_host)
                board_.set_mode(ChipMode::boot); // for the next flashing host
            board_.power_off("host closed the line (--reset-on-close)");
        }
        trace_.flush();
    }

    Board& board_;
    Trace& trace_;
    const ServerConfig& config_;
    Pacer pacer_;
    std::unique_ptr<PtyEndpoint> host_;
    std::unique_ptr<ConsoleEndpoint> console_;
    std::unique_ptr<PtyEndpoint> link0_;
    gdb::Server* gdb_;
    bool lingering_ = false;
    bool release_pending_ = false; // the chip leaves its reset at release_at_
    std::chrono::steady_clock::time_point release_at_;
};

} // namespace

ServeResult serve(Board& board, Trace& trace, const ServerConfig& config, gdb::Server* gdb)
{
    ServeResult result;
    Server server(board, trace, config, gdb);
    if (!server.open()) {
        result.status = 1;
        return result;
    }
    result.served = true;
    result.status = server.run();
    if (!server.save_log())
        result.status = 1;
    return result;
}

} // namespace board
