/*
 * Moves bytes between the far ends of the serial lines and the board's simulated time. Characters
 * from the chip go through a callback into out_, and flush() writes those that are due. Input goes
 * the other way: fill() asks poll for it only while there is room, handle() reads it, and
 * deliver() lets the pacer catch up before it sends. A PtyEndpoint must have been opened before it
 * is polled, since open() makes the watch the other methods use.
 */
#include "endpoints.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace board {

namespace {

std::int64_t wall_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Endpoint::Endpoint(Board& board, SerialEndpoint& end, Sci& sci, Pacer& pacer)
    : board_(board), end_(end), sci_(sci), pacer_(pacer), out_(log_)
{
    end_.receive = [this](std::uint8_t b) { out_.push(b, board_.scheduler().now(), sci_.char_time()); };
}

// The callback holds this object's address, so it must not outlive it.
Endpoint::~Endpoint() { end_.receive = nullptr; }

std::size_t Endpoint::input_room() const
{
    std::size_t backlog = end_.backlog();
    // The backlog can pass the limit, since a departed host's last bytes are delivered whatever
    // the room; the test keeps the unsigned subtraction from wrapping. A backlog of 4000 leaves
    // 96, one of 5000 leaves 0.
    return backlog < max_input_backlog ? max_input_backlog - backlog : 0;
}

void Endpoint::deliver(const std::uint8_t* bytes, std::size_t n, double baud)
{
    if (n == 0)
        return;
    pacer_.catch_up();
    States sim = pacer_.input_time();
    end_.send(bytes, n, baud, sim);
    if (log_.enabled())
        log_.read(n, baud, sim, end_.busy_until(), wall_ns());
}

// --- a pseudo-terminal ---

PtyEndpoint::PtyEndpoint(Board& board, SerialEndpoint& end, Sci& sci, Pacer& pacer, Trace& trace,
                         const char* name, WhenFull when_full)
    : Endpoint(board, end, sci, pacer), trace_(trace), name_(name), when_full_(when_full)
{
    if (when_full_ == WhenFull::drop)
        end_.receive = [this](std::uint8_t b) { queue(b); };
}

void PtyEndpoint::queue(std::uint8_t byte)
{
    // full() is true from 65537 bytes on, so that many go at once and the new byte starts an empty
    // queue. The size is logged before clear() resets it.
    if (out_.full()) {
        dropped_ += out_.size();
        trace_.log(board_.now(), "board", "%s: %zu bytes nobody read dropped (%llu so far)", name_, out_.size(),
                   static_cast<unsigned long long>(dropped_));
        out_.clear();
    }
    out_.push(byte, board_.scheduler().now(), sci_.char_time());
}

bool PtyEndpoint::open(const std::string& link)
{
    if (!pty_.open())
        return false;
    // Watched before the link exists, so that no host comes unseen.
    hosts_ = std::make_unique<HostWatch>(pty_.master(), pty_.slave());
    return pty_.make_link(link);
}

void PtyEndpoint::fill(pollfd& data, pollfd& watch) const
{
    data = hosts_->master_entry(input_room() > 0, out_.blocked());
    watch = hosts_->watch_entry();
}

void PtyEndpoint::refresh_rate() { end_.set_baud(pty_.host_rate(end_.baud())); }

void PtyEndpoint::take_input(bool all)
{
    std::uint8_t buf[max_input_backlog];
    for (;;) {
        std::size_t room = all ? sizeof buf : std::min(input_room(), sizeof buf);
        if (room == 0)
            return;
        ssize_t n = hosts_->read(buf, room);
        if (n <= 0)
            return;
        // The host may have changed its rate since the last turn, and the bytes go on the line at
        // the rate end_ holds.
        refresh_rate();
        deliver(buf, static_cast<std::size_t>(n), end_.baud());
        if (!all)
            return;
    }
}

bool PtyEndpoint::handle(short data_revents, short watch_revents, const std::function<void(HostWatch::Event)>& report)
{
    bool news = hosts_->update(data_revents, watch_revents, [&](HostWatch::Event e) {
        if (e == HostWatch::Event::left) {
            // What the host wrote before it closed.
            const std::vector<std::uint8_t>& rest = hosts_->leftovers();
            if (!rest.empty()) {
                refresh_rate();
                deliver(rest.data(), rest.size(), end_.baud());
            }
            // Output meant for the host that left must not reach the next one, so both the bytes
            // queued here and those already in the pseudo-terminal go before the caller hears of
            // it.
            out_.clear();
            hosts_->drop_unread();
        }
        report(e);
    });
    // Input is read after the watch has had its say: a new host's open is
    // queued before its first byte, so its bytes are never taken for the
    // last host's.
    if (hosts_->host_present() && ((data_revents & POLLIN) || hosts_->holds_input()))
        take_input(false);
    return news;
}

void PtyEndpoint::flush(States until)
{
    if (hosts_->host_present())
        out_.flush(pty_.master(), until);
    else
        out_.clear();
}

// --- the console ---

ConsoleEndpoint::ConsoleEndpoint(Board& board, Sci& sci, Pacer& pacer, Trace& trace)
    : Endpoint(board, board.sci1_end(), sci, pacer), trace_(trace)
{
    end_.follow_chip_rate();
    // A terminal gives the bytes as they are typed, unechoed.
    if (isatty(0) && tcgetattr(0, &saved_) == 0) {
        termios raw = saved_;
        cfmakeraw(&raw);
        raw.c_oflag = saved_.c_oflag; // keep the output's newline handling
        raw_ = tcsetattr(0, TCSANOW, &raw) == 0;
    }
}

ConsoleEndpoint::~ConsoleEndpoint()
{
    if (raw_)
        tcsetattr(0, TCSANOW, &saved_);
}

void ConsoleEndpoint::fill(pollfd& in, pollfd& out) const
{
    in = {input_open_ && input_room() > 0 ? 0 : -1, POLLIN, 0};
    // With no event asked for, poll still reports an error or hang-up, which is how a reader that
    // goes away is noticed while nothing waits.
    out = {1, static_cast<short>(out_.blocked() ? POLLOUT : 0), 0};
}

ConsoleEndpoint::Result ConsoleEndpoint::output_failed(int error)
{
    std::fprintf(stderr, "h8board: the console's output has gone (%s)\n", std::strerror(error));
    trace_.log(board_.now(), "board", "console output gone: %s", std::strerror(error));
    return Result::output_gone;
}

ConsoleEndpoint::Result ConsoleEndpoint::handle(short in_revents, short out_revents)
{
    // Poll gives no errno, so one is chosen for the message, the first match winning: POLLERR
    // together with POLLHUP gives EPIPE.
    if (out_revents & (POLLERR | POLLHUP | POLLNVAL))
        return output_failed(out_revents & POLLNVAL ? EBADF : out_revents & POLLERR ? EPIPE : EIO);
    if (!input_open_ || !(in_revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        return Result::go_on;
    std::uint8_t buf[max_input_backlog];
    // The events must come from a slot that fill() offered: with no room this would ask for 0
    // bytes, and the 0 returned would count as the end of input.
    ssize_t n = read(0, buf, std::min(input_room(), sizeof buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return Result::go_on;
    if (n <= 0) {
        input_open_ = false;
        trace_.log(board_.now(), "board", "end of the console's input");
        return Result::go_on;
    }
    // The escape exists on a terminal only; piped input passes unchanged, 0x1d bytes included.
    if (!raw_) {
        deliver(buf, static_cast<std::size_t>(n), sci_.baud());
        return Result::go_on;
    }
    // On a terminal: Ctrl-] q ends h8board, Ctrl-] Ctrl-] sends one Ctrl-],
    // Ctrl-] and any other byte send both.
    std::uint8_t pass[2 * max_input_backlog];
    std::size_t k = 0;
    Result result = Result::go_on;
    for (ssize_t i = 0; i < n && result == Result::go_on; ++i) {
        std::uint8_t b = buf[i];
        // escaped_ outlives the call: a Ctrl-] that ends one read and a q that starts the next
        // still quit.
        if (escaped_) {
            escaped_ = false;
            if (b == quit_byte) {
                result = Result::quit;
                continue;
            }
            pass[k++] = escape_byte;
            if (b != escape_byte)
                pass[k++] = b;
        } else if (b == escape_byte) {
            escaped_ = true;
        } else {
            pass[k++] = b;
        }
    }
    // Bytes typed before the quit sequence still go to the board, while those after it in the same
    // read are dropped. k may be 0, which deliver() ignores.
    deliver(pass, k, sci_.baud());
    if (result == Result::quit)
        trace_.log(board_.now(), "board", "console escape: quit");
    return result;
}

ConsoleEndpoint::Result ConsoleEndpoint::flush(States until)
{
    out_.flush(1, until);
    return out_.error() ? output_failed(out_.error()) : Result::go_on;
}

} // namespace board
