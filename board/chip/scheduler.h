// One simulated clock for the CPU and every peripheral, counted in states of
// the system clock, and a queue of timed events (bit times of the serial
// channels, flash erase, watchdog overflow).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace board {

using States = std::uint64_t;
constexpr States never = ~States{0};

class Scheduler {
public:
    using Action = std::function<void()>;
    using Id = std::uint64_t;

    // The current time. While the board runs the CPU this follows the CPU's
    // state counter (set_clock); while an event fires it is the event's time,
    // so that chained events keep exact spacing.
    States now() const
    {
        if (dispatching_)
            return dispatch_time_;
        return clock_ ? clock_() : now_;
    }
    void set_clock(std::function<States()> clock) { clock_ = std::move(clock); }
    // Without a clock source (boot ROM phase, unit tests) time is set here.
    void set_now(States t) { now_ = t; }

    Id at(States when, Action action);
    Id after(States delay, Action action) { return at(now() + delay, std::move(action)); }
    bool cancel(Id id);
    bool pending(Id id) const;
    States next_time() const;
    // Fires, in time order, every event due at or before `limit`.
    // Returns the number fired.
    // Time never goes back: a clock that does ends the program with a
    // message, as every event after it would fire in the wrong order.
    int fire_due(States limit);
    // Without a clock source: move time to `t`, firing what falls due.
    void advance_to(States t);
    void clear();

private:
    void check_clock();
    struct Key {
        States when;
        Id id;
        bool operator<(const Key& o) const { return when != o.when ? when < o.when : id < o.id; }
    };
    std::map<Key, Action> queue_;
    std::map<Id, States> index_;
    Id next_id_ = 1;
    States now_ = 0;
    bool dispatching_ = false;
    States dispatch_time_ = 0;
    States latest_ = 0; // the latest time seen
    std::function<States()> clock_;
};

} // namespace board
