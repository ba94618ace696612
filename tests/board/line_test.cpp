// Framing between two ends of the line at different rates.
#include "line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace board {
namespace {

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
    EXPECT_EQ(frame_received(c.sender, c.receiver), c.matches);
    if (c.matches) {
        for (int b : {0x00, 0x55, 0xAA, 0xFF, 0x3C})
            EXPECT_EQ(sample_frame(static_cast<std::uint8_t>(b), c.sender, c.receiver).byte, b);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRates,
                         ::testing::Values(FrameCase{9600, 9615.4, true}, FrameCase{38400, 38461.5, true},
                                           FrameCase{9900, 9615.4, true}, FrameCase{10000, 9615.4, true},
                                           FrameCase{10100, 9615.4, false}, FrameCase{9100, 9615.4, false},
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

// The receive margin of the chip's manual, in bits: with N base-clock
// periods a bit, a frame of L bits, a rate error F and a clock duty D,
// M = (0.5 - 1/(2N)) - (L - 0.5) F - |D - 0.5| / N (1 + F).
double receive_margin(double f, double n = 16, double l = 10, double d = 0.5)
{
    return (0.5 - 1 / (2 * n)) - (l - 0.5) * f - std::fabs(d - 0.5) / n * (1 + f);
}

TEST(Line, SamplingRuleReceivesWhereTheManualsMarginIsPositive)
{
    // M = 0 at F = 0.46875 / 9.5, about 4.93 %.
    EXPECT_NEAR(0.46875 / 9.5, 0.0493, 0.0001);
    EXPECT_NEAR(receive_margin(0.46875 / 9.5), 0, 1e-12);
    int checked = 0;
    for (double receiver : {9615.38, 38461.5, 1200.0}) {
        for (int step = -700; step <= 700; ++step) {
            double f = step * 1e-4; // -7 % to +7 % in 0.01 % steps
            double m = receive_margin(std::fabs(f));
            if (std::fabs(m) < 0.002)
                continue; // the formula and the rule may differ by a hair at M = 0
            EXPECT_EQ(frame_received(receiver * (1 + f), receiver), m > 0) << f * 100 << " % at " << receiver;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000);
}

} // namespace
} // namespace board
