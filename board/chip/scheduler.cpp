/*
 * Keeps timed actions in a map ordered by time, then id, while a second map gives each id's time
 * so that cancelling can rebuild the key. Both maps must change together.
 */
#include "scheduler.h"

#include <cstdio>
#include <cstdlib>

namespace board {

void Scheduler::check_clock()
{
    States t = now();
    if (t < latest_) {
        std::fprintf(stderr, "h8board: simulated clock went back from %llu to %llu states\n",
                     static_cast<unsigned long long>(latest_), static_cast<unsigned long long>(t));
        std::abort();
    }
    latest_ = t;
}

Scheduler::Id Scheduler::at(States when, Action action)
{
    // Inside an action now() is the event's time, which may lie behind the latest clock reading,
    // so the check would abort wrongly.
    if (!dispatching_)
        check_clock();
    Id id = next_id_++;
    queue_.emplace(Key{when, id}, std::move(action));
    index_.emplace(id, when);
    return id;
}

bool Scheduler::cancel(Id id)
{
    auto it = index_.find(id);
    if (it == index_.end())
        return false;
    queue_.erase(Key{it->second, id});
    index_.erase(it);
    return true;
}

bool Scheduler::pending(Id id) const { return index_.count(id) != 0; }

States Scheduler::next_time() const
{
    return queue_.empty() ? never : queue_.begin()->first.when;
}

int Scheduler::fire_due(States limit)
{
    if (!dispatching_)
        check_clock();
    int fired = 0;
    // The front is looked up afresh each round: with limit 100, an action at 40 that schedules one
    // at 90 gets both fired.
    while (!queue_.empty() && queue_.begin()->first.when <= limit) {
        auto it = queue_.begin();
        Key key = it->first;
        Action action = std::move(it->second);
        // Removed before it runs, so the action can schedule or cancel freely and its own id is no
        // longer pending.
        queue_.erase(it);
        index_.erase(key.id);
        bool outer = dispatching_;
        States outer_time = dispatch_time_;
        dispatching_ = true;
        dispatch_time_ = key.when;
        if (!clock_ && now_ < key.when)
            now_ = key.when;
        action();
        dispatching_ = outer;
        dispatch_time_ = outer_time;
        ++fired;
    }
    return fired;
}

void Scheduler::advance_to(States t)
{
    fire_due(t);
    if (now_ < t)
        now_ = t;
}

void Scheduler::clear()
{
    queue_.clear();
    index_.clear();
}

} // namespace board
