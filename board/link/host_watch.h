// Tells one host from the next on the pseudo-terminal.
//
// What the kernel tells, and when:
// - POLLHUP on the master: nobody has the slave open, at the moment of the
//   look. This is the one exact signal, but a host that closes and a host
//   that opens at once can both pass between two looks.
// - IN_OPEN (inotify on the slave): a host has opened it; queued after the
//   open has taken effect and before the open returns to the host, so a host
//   cannot write before its IN_OPEN is queued.
// - IN_CLOSE: a host has closed it; queued before the slave is released, so
//   the slave can still look open for a while after its close is read.
// - Inotify merges two like events that follow each other unread (two opens,
//   two closes): the count of open hosts is a lower bound after two opens.
//
// So: opens count hosts up and closes count them down. A close that leaves
// no host counted is "left" when the slave no longer looks open; while it
// still looks open the close is unsure (the host may not be released yet,
// or a new host may have opened with its IN_OPEN not read yet, or two opens
// merged and a host still holds the line) and no host is taken as present.
// The next POLLHUP resolves it as "left", the next IN_OPEN as "left, then a
// new host came". Input resolves it too: the closed host's bytes were all
// read at its close, and a new host's come after its IN_OPEN, so input with
// no IN_OPEN queued after it is from a host that held the line all along
// (no event). A POLLHUP, whenever seen, means
// that every host seen so far has gone. No look at the slave is ever taken
// as proof that a host is still there, and nothing waits for a while.
//
// What stays ambiguous:
// - Two hosts open before the board reads (their opens merged into one) and
//   the first closes: the line is unsure, and what the board sends is
//   dropped, until the second host writes (it is still there), closes too
//   ("left") or a third host opens ("left, then came", though the second
//   host held the line all along). What the second host wrote before the
//   board read the close is held until then; with "left" it goes with the
//   closing host's bytes.
// - Bytes a host wrote just before it closed are that host's when no new
//   host's open followed the close; when one did, they cannot be told from
//   what the new host wrote at once, and are handed to the new host.
// - Without inotify only POLLHUP tells, looked at every few milliseconds
//   while nobody has the line: a close and an open between two looks are
//   not seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace board {

class HostWatch {
public:
    enum class Event { came, left };

    // Watches `slave` (before its link exists, so that no host comes unseen).
    HostWatch(int master, const std::string& slave);
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;
    ~HostWatch();

    // A host has the line open (at the start: taken as open until the first
    // host has come and gone, as what the board sends first waits in the
    // slave for the first host).
    bool host_present() const { return state_ == State::waiting || state_ == State::present; }
    // The poll entries: the master (for input from the host and room for
    // output; during an unsure close for input and POLLHUP) and the watch
    // itself. While nobody has the slave open the master reports POLLHUP at
    // once: with inotify it is then left out.
    pollfd master_entry(bool want_input, bool want_output) const;
    pollfd watch_entry() const { return {watch_, POLLIN, 0}; }
    // The longest wait (microseconds; -1 none) while nobody has the line.
    long idle_wait_us() const;
    // After a wake-up: reports each host that came or left, in order;
    // during a report host_present() still tells the state before it.
    // Returns true when the watch had news.
    bool update(short master_revents, short watch_revents, const std::function<void(Event)>& report);
    // Reads what the host wrote (like read(2) on the master). Bytes that a
    // new host may have written before its open was seen come first.
    ssize_t read(std::uint8_t* buf, std::size_t n);
    // Such bytes wait to be read (the master's poll does not show them).
    bool holds_input() const { return !held_.empty(); }
    // During a report of Event::left: what that host wrote before it closed
    // and the board had not read yet.
    const std::vector<std::uint8_t>& leftovers() const { return leftovers_; }
    // Drops what the board sent that the last host left unread in the
    // slave's input queue (a line drops what is sent while no one listens).
    // The slave is not opened for it, and the host's line settings stay.
    void drop_unread();

private:
    enum class State {
        waiting, // no host seen yet
        present, // a counted host has the line
        unsure,  // the last counted host closed, the slave still looks open
        absent,  // nobody has the line
    };
    bool slave_open() const;
    bool fetch();
    bool open_pending() const;
    void on_open(const std::function<void(Event)>& report);
    void on_close(const std::function<void(Event)>& report);
    void take_leftovers();
    bool input_after_close();
    void leave(const std::function<void(Event)>& report);
    bool update_without_watch(short master_revents, const std::function<void(Event)>& report);

    int master_;
    std::string slave_;
    int watch_ = -1;
    State state_ = State::waiting;
    int openers_ = 0;        // hosts counted open (a lower bound: opens merge)
    std::deque<int> events_; // masks read from the watch, not yet handled
    std::vector<std::uint8_t> leftovers_;
    std::deque<std::uint8_t> held_; // for the next host
};

} // namespace board
