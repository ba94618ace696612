#include "host_watch.h"

#include <algorithm>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace board {

namespace {
constexpr long no_watch_look_us = 20000; // without inotify: how often to look for a new host
} // namespace

HostWatch::HostWatch(int master, const std::string& slave) : master_(master), slave_(slave)
{
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, slave.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        close(watch_);
        watch_ = -1;
    }
}

HostWatch::~HostWatch()
{
    if (watch_ >= 0)
        close(watch_);
}

pollfd HostWatch::master_entry(bool want_input, bool want_output) const
{
    if (state_ == State::absent)
        return {-1, 0, 0};
    if (state_ == State::unsure)
        return {master_, POLLIN, 0}; // input tells a host still there
    short events = 0;
    if (host_present() && want_input)
        events |= POLLIN;
    if (host_present() && want_output)
        events |= POLLOUT;
    return {master_, events, 0};
}

long HostWatch::idle_wait_us() const
{
    return state_ == State::absent && watch_ < 0 ? no_watch_look_us : -1;
}

bool HostWatch::slave_open() const
{
    pollfd p = {master_, 0, 0};
    return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

// Reads the events that have come into events_; true when there were any.
bool HostWatch::fetch()
{
    bool any = false;
    for (;;) {
        alignas(inotify_event) char buf[4096];
        ssize_t n = ::read(watch_, buf, sizeof buf);
        if (n <= 0)
            return any;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            auto* e = reinterpret_cast<inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & (IN_OPEN | IN_CLOSE)) {
                events_.push_back(static_cast<int>(e->mask));
                any = true;
            }
        }
    }
}

bool HostWatch::open_pending() const
{
    return std::any_of(events_.begin(), events_.end(), [](int m) { return (m & IN_OPEN) != 0; });
}

// The last counted host has gone: what it wrote and the board has not read
// is all in the master's queue by now (it wrote before it closed). Read it
// first, look for a new host's open after: if there is none, nobody else
// can have written any of it.
void HostWatch::take_leftovers()
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    if (watch_ >= 0)
        fetch();
    leftovers_.clear();
    if (watch_ >= 0 && open_pending())
        held_.insert(held_.end(), bytes.begin(), bytes.end());
    else
        leftovers_ = std::move(bytes);
}

void HostWatch::leave(const std::function<void(Event)>& report)
{
    if (state_ != State::unsure)
        take_leftovers(); // an unsure close took them when it came
    report(Event::left);
    state_ = State::absent;
    openers_ = 0;
}

void HostWatch::on_open(const std::function<void(Event)>& report)
{
    if (state_ == State::unsure)
        leave(report);
    ++openers_;
    if (state_ == State::present)
        return;
    report(Event::came);
    state_ = State::present;
}

void HostWatch::on_close(const std::function<void(Event)>& report)
{
    if (openers_ == 0)
        return; // a host already counted gone by a POLLHUP
    if (--openers_ > 0)
        return;
    take_leftovers();
    if (open_pending() || !slave_open()) {
        report(Event::left);
        state_ = State::absent;
        return;
    }
    state_ = State::unsure;
}

bool HostWatch::update(short master_revents, short watch_revents, const std::function<void(Event)>& report)
{
    if (watch_ < 0)
        return update_without_watch(master_revents, report);
    // A host's bytes on the master come after its open is queued, so the
    // watch is ready whenever the master is ready with a new host's bytes.
    bool input_while_unsure = state_ == State::unsure && (master_revents & POLLIN);
    if (!(watch_revents & POLLIN) && !(master_revents & POLLHUP) && !input_while_unsure)
        return false;
    bool news = fetch();
    if (input_while_unsure)
        news |= input_after_close();
    for (;;) {
        while (!events_.empty()) {
            int mask = events_.front();
            events_.pop_front();
            if (mask & IN_OPEN)
                on_open(report);
            else
                on_close(report);
        }
        // Every host seen so far has gone, whatever the count says (closes
        // merge, and a close can be read before the slave is released).
        if ((state_ == State::present || state_ == State::unsure) && !slave_open()) {
            leave(report);
            news = true;
        }
        if (events_.empty())
            return news;
    }
}

// Bytes while unsure: the host that closed wrote all of its own before its
// close (they were read then), so they are a new host's, whose open must
// then be queued before them, or from a host that has held the line all the
// while (its open merged with another). Read them, then look for an open.
bool HostWatch::input_after_close()
{
    std::size_t before = held_.size();
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0)
        held_.insert(held_.end(), buf, buf + n);
    fetch();
    if (open_pending())
        return true; // the open resolves the close
    // A host held the line all along: what was taken at the close as the
    // closing host's was its own, and came before these bytes.
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(before), leftovers_.begin(), leftovers_.end());
    leftovers_.clear();
    state_ = State::present;
    openers_ = 1;
    return false;
}

bool HostWatch::update_without_watch(short master_revents, const std::function<void(Event)>& report)
{
    if (state_ == State::absent) {
        if (!slave_open())
            return false;
        report(Event::came);
        state_ = State::present;
        return true;
    }
    if (!(master_revents & POLLHUP))
        return false;
    leave(report);
    return true;
}

ssize_t HostWatch::read(std::uint8_t* buf, std::size_t n)
{
    if (held_.empty())
        return ::read(master_, buf, n);
    std::size_t k = std::min(n, held_.size());
    std::copy(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(k), buf);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(k));
    return static_cast<ssize_t>(k);
}

void HostWatch::drop_unread()
{
    // Flushing the master's output drops what waits on the way to the
    // slave; a set with flush drops what already waits in the slave's
    // input queue. What the host wrote to the board stays.
    tcflush(master_, TCOFLUSH);
    termios now {};
    if (tcgetattr(master_, &now) == 0)
        tcsetattr(master_, TCSAFLUSH, &now);
}

} // namespace board
