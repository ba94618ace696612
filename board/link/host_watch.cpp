#include "host_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace board {

namespace {
constexpr int late_open_wait_ms = 50; // for the open event of a host that follows at once
constexpr int max_events = 256;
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
    bool watch_master = !closed_ || watch_ < 0;
    short events = 0;
    if (!closed_ && want_input)
        events |= POLLIN;
    if (!closed_ && want_output)
        events |= POLLOUT;
    return {watch_master ? master_ : -1, events, 0};
}

long HostWatch::idle_wait_us() const
{
    return closed_ && watch_ < 0 ? 20000 : -1; // POLLHUP stays until a new host opens the slave
}

bool HostWatch::slave_open() const
{
    pollfd p = {master_, 0, 0};
    return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

// The masks of the events that have come, waiting up to `wait_ms` for the
// first; 0 when none.
int HostWatch::read_events(int* masks, int max, int wait_ms)
{
    if (wait_ms > 0) {
        pollfd p = {watch_, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0)
            return 0;
    }
    alignas(inotify_event) char buf[4096];
    ssize_t n = read(watch_, buf, sizeof buf);
    int count = 0;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n && count < max;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (own_events_ > 0) {
            --own_events_;
            continue;
        }
        masks[count++] = static_cast<int>(e->mask);
    }
    return count;
}

void HostWatch::note(bool came, const std::function<void(Event)>& report)
{
    if (came == !closed_)
        return;
    report(came ? Event::came : Event::left);
    closed_ = !came;
}

bool HostWatch::update(short master_revents, short watch_revents, const std::function<void(Event)>& report)
{
    if (watch_ < 0) {
        if (closed_) {
            if (slave_open())
                note(true, report);
            return true;
        }
        if (!(master_revents & POLLHUP))
            return false;
        note(false, report);
        return true;
    }
    if (!(watch_revents & POLLIN))
        return false;
    int masks[max_events];
    int n = read_events(masks, max_events, 0);
    for (int i = 0; i < n; ++i) {
        if (masks[i] & IN_OPEN) {
            ++openers_;
            note(true, report);
            continue;
        }
        if (openers_ > 0)
            --openers_;
        if (openers_ > 0)
            continue;
        // The count says the last host has gone. Unless the slave is still
        // open, or a host opens it at once, that is so; otherwise an open
        // was merged and a host still holds the line.
        bool open_follows = false;
        for (int j = i + 1; j < n && !open_follows; ++j)
            open_follows = masks[j] & IN_OPEN;
        // The slave can still look open for a moment after a close (the
        // close event comes before the release), and a host that opens at
        // once has the slave open a moment before its open event: under
        // load either moment can last milliseconds. Look again for a while.
        for (int waited = 0; !open_follows && i + 1 == n && waited < late_open_wait_ms && slave_open(); ++waited) {
            int before = n;
            n += read_events(masks + n, max_events - n, 1);
            for (int j = before; j < n && !open_follows; ++j)
                open_follows = masks[j] & IN_OPEN;
        }
        if (!open_follows && slave_open()) {
            openers_ = 1;
            continue;
        }
        note(false, report);
    }
    // Closes merged into one leave the count too high; an open taken for
    // our own (merged with it) leaves it too low.
    if (!closed_ && !slave_open()) {
        openers_ = 0;
        note(false, report);
    } else if (closed_ && own_events_ == 0 && slave_open()) {
        openers_ = 1;
        note(true, report);
    }
    return true;
}

void HostWatch::drop_unread()
{
    int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (watch_ >= 0)
        own_events_ += 2; // our open and our close
    tcflush(fd, TCIFLUSH);
    close(fd);
}

} // namespace board
