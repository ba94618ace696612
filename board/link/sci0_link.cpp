/*
 * Bytes that SCI0 sends are queued in out_ by the to_link0 callback and reach the pseudo-terminal
 * when flush() runs; bytes from the host go through handle() and deliver() into the board. Each
 * turn of the poll loop passes the two slots filled by entries() back to handle(). Until open()
 * succeeds watch_ is null, and these calls do nothing or give empty slots.
 */
#include "sci0_link.h"

#include <cstdio>
#include <unistd.h>

namespace board {

Sci0Link::Sci0Link(Board& board) : board_(board) {}

// The callback holds `this`, so it must not outlive the object.
Sci0Link::~Sci0Link() { board_.to_link0 = nullptr; }

bool Sci0Link::open(const std::string& link, Trace& trace, std::FILE* notice)
{
    if (!pty_.open())
        return false;
    watch_ = std::make_unique<HostWatch>(pty_.master(), pty_.slave());
    if (!pty_.make_link(link)) {
        // is_open() tests watch_, so a failed link has to clear it again.
        watch_.reset();
        return false;
    }
    board_.to_link0 = [this](std::uint8_t b) {
        // A full queue is dropped whole, which makes room for the newest byte.
        if (out_.full())
            out_.clear();
        out_.push(b, board_.scheduler().now(), board_.sci0().char_time());
    };
    trace.log(board_.now(), "board", "SCI0 on %s (%s)", link.c_str(), pty_.slave().c_str());
    std::fprintf(notice, "h8board: SCI0 on %s\n", link.c_str());
    std::fflush(notice);
    return true;
}

void Sci0Link::entries(pollfd* two) const
{
    if (!watch_) {
        two[0] = {-1, 0, 0};
        two[1] = {-1, 0, 0};
        return;
    }
    two[0] = watch_->master_entry(true, !out_.empty());
    two[1] = watch_->watch_entry();
}

void Sci0Link::take_input(Pacer& pacer)
{
    std::uint8_t buf[4096];
    ssize_t n = watch_->read(buf, sizeof buf);
    if (n > 0)
        deliver(buf, static_cast<std::size_t>(n), pacer);
}

void Sci0Link::deliver(const std::uint8_t* buf, std::size_t n, Pacer& pacer)
{
    if (n == 0)
        return;
    double baud = pty_.host_rate(9600);
    board_.set_link0_baud(baud);
    pacer.catch_up();
    board_.link0_send(buf, n, baud);
}

void Sci0Link::handle(const pollfd* two, Pacer& pacer)
{
    if (!watch_)
        return;
    bool news = watch_->update(two[0].revents, two[1].revents, [&](HostWatch::Event e) {
        if (e == HostWatch::Event::left) {
            // The leaving host's last bytes still go to SCI0; output queued for it is discarded,
            // so that the next host does not get it.
            deliver(watch_->leftovers().data(), watch_->leftovers().size(), pacer);
            out_.clear();
            watch_->drop_unread();
        } else {
            take_input(pacer);
        }
    });
    // An arrival has already read its input in the callback above.
    if (!news && watch_->host_present() && (two[0].revents & POLLIN))
        take_input(pacer);
}

void Sci0Link::flush()
{
    if (!watch_)
        return;
    board_.set_link0_baud(pty_.host_rate(9600));
    if (watch_->host_present())
        out_.flush(pty_.master());
    else
        out_.clear();
}

} // namespace board
