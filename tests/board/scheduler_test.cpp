/*
 * Checks a queue of callbacks in simulated time, counted in states. Events run in order of due
 * time when advance_to or fire_due reaches them, and inside an event now() gives that event's due
 * time. Outside events now() follows the external clock, if one is set, and that clock must not
 * run backwards.
 */
#include "line.h"
#include "scheduler.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace board {
namespace {

TEST(Scheduler, FiresInTimeOrderAndEventsSeeTheirOwnTime)
{
    Scheduler s;
    std::vector<std::pair<int, States>> fired;
    s.at(300, [&] { fired.push_back({3, s.now()}); });
    // A delay given inside an event counts from that event's time: 100 + 50 = 150, so the new
    // event still fires within advance_to(1000), before 300.
    s.at(100, [&] {
        fired.push_back({1, s.now()});
        s.after(50, [&] { fired.push_back({2, s.now()}); });
    });
    auto dropped = s.at(200, [&] { fired.push_back({9, s.now()}); });
    EXPECT_TRUE(s.cancel(dropped));
    EXPECT_FALSE(s.cancel(dropped));
    EXPECT_EQ(s.next_time(), 100u);
    s.advance_to(1000);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], (std::pair<int, States>{1, 100}));
    EXPECT_EQ(fired[1], (std::pair<int, States>{2, 150}));
    EXPECT_EQ(fired[2], (std::pair<int, States>{3, 300}));
    EXPECT_EQ(s.now(), 1000u);
    EXPECT_EQ(s.next_time(), never);
}

TEST(Scheduler, FollowsAnExternalClockOutsideEvents)
{
    Scheduler s;
    States cpu = 42;
    s.set_clock([&] { return cpu; });
    EXPECT_EQ(s.now(), 42u);
    States seen = 0;
    s.at(40, [&] { seen = s.now(); });
    s.fire_due(cpu);
    EXPECT_EQ(seen, 40u);
}

} // namespace
} // namespace board

namespace board {
namespace {

TEST(SchedulerDeathTest, ClockGoingBackEndsTheProgram)
{
    Scheduler s;
    States t = 1000;
    s.set_clock([&t] { return t; });
    s.at(5000, [] {});
    s.fire_due(t);
    t = 999;
    EXPECT_DEATH(s.fire_due(t), "simulated clock went back from 1000 to 999 states");
}

} // namespace
} // namespace board
