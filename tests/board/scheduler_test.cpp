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

struct FrameCase {
    double sender, receiver;
    bool matches;
    friend std::ostream& operator<<(std::ostream& os, const FrameCase& c)
    {
        return os << c.sender << " baud to " << c.receiver << " baud";
    }
};

class LineRates : public ::testing::TestWithParam<FrameCase> {};

TEST_P(LineRates, ToleranceDecidesWhetherTheCharacterSurvives)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(rates_match(c.sender, c.receiver), c.matches);
    if (c.matches) {
        for (int b : {0x00, 0x55, 0xAA, 0xFF, 0x3C})
            EXPECT_EQ(sample_frame(static_cast<std::uint8_t>(b), c.sender, c.receiver).byte, b);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRates,
                         ::testing::Values(FrameCase{9600, 9615.4, true}, FrameCase{38400, 38461.5, true},
                                           FrameCase{9900, 9615.4, true}, FrameCase{10000, 9615.4, false},
                                           FrameCase{9600, 38461.5, false}, FrameCase{38400, 9615.4, false}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.sender)) + "_to_" +
                                    std::to_string(static_cast<int>(info.param.receiver));
                         });

TEST(Line, FourTimesTooSlowSenderIsMisread)
{
    // A receiver four times faster sees the start bit and the first data bit
    // stretched: 0x00 sent at 9600 reads as 0x00 with a missing stop bit.
    Sampled s = sample_frame(0x00, 9600, 38400);
    EXPECT_EQ(s.byte, 0x00);
    EXPECT_FALSE(s.stop_ok);
    // 0x00 sent four times too fast is over after the first data sample.
    Sampled t = sample_frame(0x00, 38400, 9600);
    EXPECT_TRUE(t.stop_ok);
    EXPECT_EQ(t.byte, 0xFE);
}

TEST(Line, BitStates)
{
    EXPECT_EQ(bit_states(9600, 16e6, 10), 16667u);
    EXPECT_EQ(bit_states(38400, 16e6, 10), 4167u);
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
