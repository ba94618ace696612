// Tells one host from the next on the pseudo-terminal. Opens and closes of
// the slave side, seen through inotify, show a new host even when it opens at
// once after the last one closed. Inotify merges two like events that follow
// each other unread (two closes, two opens), so after every event the count
// is checked against the slave's state: the master reports POLLHUP exactly
// while nobody has the slave open. Without inotify that state alone tells.
#pragma once

#include <functional>
#include <poll.h>
#include <string>

namespace board {

class HostWatch {
public:
    enum class Event { came, left };

    // Watches `slave` (before its link exists, so that no host comes unseen).
    HostWatch(int master, const std::string& slave);
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;
    ~HostWatch();

    // A host has the line open (at the start: taken as open, as a host may
    // have opened it before the board serves).
    bool host_present() const { return !closed_; }
    // The poll entries: the master (for input from the host and room for
    // output) and the watch itself. While nobody has the slave open the
    // master reports POLLHUP at once: with inotify it is then left out.
    pollfd master_entry(bool want_input, bool want_output) const;
    pollfd watch_entry() const { return {watch_, POLLIN, 0}; }
    // The longest wait (microseconds; -1 none) while nobody has the line.
    long idle_wait_us() const;
    // After a wake-up: reports each host that came or left, in order;
    // during a report host_present() still tells the state before it.
    // Returns true when the watch had news.
    bool update(short master_revents, short watch_revents, const std::function<void(Event)>& report);
    // Drops what the board sent that the last host left unread in the
    // slave's input queue (a line drops what is sent while no one listens).
    void drop_unread();

private:
    bool slave_open() const;
    int read_events(int* masks, int max, int wait_ms);
    void note(bool came, const std::function<void(Event)>& report);

    int master_;
    std::string slave_;
    int watch_ = -1;
    int openers_ = 0;
    bool closed_ = false;  // the last host has closed the slave side
    int own_events_ = 0;   // our own open and close of the slave, still to come
};

} // namespace board
