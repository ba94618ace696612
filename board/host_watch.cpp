/*
 * Reports when a host opens or leaves the slave side of a terminal. It counts opens and closes
 * through inotify, or, when that cannot be set up (watch_ is -1), follows POLLHUP on the master.
 * closed_ carries the state between calls and decides what the caller should poll.
 */
#include "host_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace board {

HostWatch::HostWatch(int master, const std::string& slave) : master_(master)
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

pollfd HostWatch::master_entry(bool want_output) const
{
    // A hung-up master makes poll() return at once even with no events asked for. While inotify
    // can announce the next host, the entry is therefore -1, which poll() ignores.
    bool watch_master = !closed_ || watch_ < 0;
    pollfd p = {watch_master ? master_ : -1, static_cast<short>(closed_ ? 0 : POLLIN), 0};
    if (want_output && !closed_)
        p.events |= POLLOUT;
    return p;
}

long HostWatch::idle_wait_us() const
{
    return closed_ && watch_ < 0 ? 20000 : -1; // POLLHUP stays until a new host opens the slave
}

bool HostWatch::update(short master_revents, short watch_revents, const std::function<void(Event)>& report)
{
    if (watch_ >= 0) {
        if (!(watch_revents & POLLIN))
            return false;
        alignas(inotify_event) char events[4096];
        ssize_t n = read(watch_, events, sizeof events);
        // One read may return several events, each followed by `len` bytes of name. A failed read
        // gives -1 and skips the loop.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            auto* e = reinterpret_cast<inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_OPEN) {
                if (openers_++ == 0) {
                    report(Event::came);
                    closed_ = false;
                }
            } else if (e->mask & IN_CLOSE) {
                // A close whose open was not counted still reports a departure, and the count
                // stays at zero.
                if (openers_ == 0 || --openers_ == 0) {
                    report(Event::left);
                    closed_ = true;
                }
            }
        }
        return true;
    }
    if (closed_) {
        pollfd probe = {master_, POLLIN, 0};
        poll(&probe, 1, 0);
        if (!(probe.revents & POLLHUP)) {
            report(Event::came);
            closed_ = false;
        }
        return true;
    }
    if (master_revents & POLLHUP) {
        report(Event::left);
        closed_ = true;
        return true;
    }
    return false;
}

} // namespace board
