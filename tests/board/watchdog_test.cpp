/*
 * Drives a Watchdog through its register writes and moves the scheduler's clock to the state just
 * before and at each expected overflow. Expiry is seen through the on_reset callback in watchdog
 * mode and through the OVF flag in interval mode. Registers change only by 16-bit writes to the
 * even address, where the high byte selects the target: 0xA5 for TCSR, 0x5A for TCNT.
 */
#include "watchdog.h"

#include <gtest/gtest.h>

namespace board {
namespace {

constexpr std::uint32_t TCSR = 0xFFFFA8, TCNT = 0xFFFFA9;

struct WatchdogFixture : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    Watchdog wdt{sched, trace, intc, vec::wovi};
    int resets = 0;
    WatchdogFixture()
    {
        trace.capture();
        // The callback only counts, so a test can go on advancing time after an expiry.
        wdt.on_reset = [this] { ++resets; };
    }
};

TEST_F(WatchdogFixture, ResetValuesAndByteWritesIgnored)
{
    EXPECT_EQ(wdt.read8(TCSR), 0x18);
    EXPECT_EQ(wdt.read8(TCNT), 0x00);
    wdt.write8(TCSR, 0x7F);
    wdt.write8(TCNT, 0x10);
    EXPECT_EQ(wdt.read8(TCSR), 0x18);
    EXPECT_EQ(wdt.read8(TCNT), 0x00);
    wdt.write16(TCSR, 0x127F); // wrong key
    EXPECT_EQ(wdt.read8(TCSR), 0x18);
}

TEST_F(WatchdogFixture, OverflowInWatchdogModeResets)
{
    // A start time that is no multiple of 4096 shows that counting runs from the write that starts
    // the timer, not from absolute time.
    sched.set_now(500);
    wdt.write16(TCSR, 0xA57F);
    EXPECT_EQ(wdt.read8(TCSR), 0x7F);
    // One state short of the eleventh count, so TCNT still reads 10.
    sched.advance_to(500 + 10 * 4096 + 4095);
    EXPECT_EQ(wdt.read8(TCNT), 10);
    sched.advance_to(500 + 256 * 4096 - 1);
    EXPECT_EQ(resets, 0);
    sched.advance_to(500 + 256 * 4096);
    EXPECT_EQ(resets, 1);
    EXPECT_NE(trace.captured().find("watchdog reset"), std::string::npos);
}

TEST_F(WatchdogFixture, StoppingClearsTheCounter)
{
    wdt.write16(TCSR, 0xA57F);
    sched.advance_to(4096 * 100);
    wdt.write16(TCSR, 0xA500);
    EXPECT_EQ(wdt.read8(TCNT), 0);
    sched.advance_to(4096 * 1000);
    EXPECT_EQ(resets, 0);
    // Stopping must also leave no overflow event queued in the scheduler.
    EXPECT_EQ(sched.next_time(), never);
}

TEST_F(WatchdogFixture, CounterWriteShortensTheWait)
{
    wdt.write16(TCSR, 0xA567); // watchdog mode, running, phi/4096
    // Clearing bit 0 gives the same address as TCSR; the 0x5A key is what sends 0xF0 to TCNT. From
    // 0xF0 (240) there are 16 counts left, hence 16 * 4096 states.
    wdt.write16(TCNT & ~1u, 0x5AF0);
    EXPECT_EQ(wdt.read8(TCNT), 0xF0);
    sched.advance_to(16 * 4096 - 1);
    EXPECT_EQ(resets, 0);
    sched.advance_to(16 * 4096);
    EXPECT_EQ(resets, 1);
}

TEST_F(WatchdogFixture, CounterWriteWhileStoppedHasNoEffect)
{
    // TME = 0 holds TCNT at 0; the counter starts from 0 when TME is set.
    wdt.write16(TCNT & ~1u, 0x5AF0);
    EXPECT_EQ(wdt.read8(TCNT), 0x00);
    sched.set_now(1000);
    wdt.write16(TCSR, 0xA567);
    // Had the ignored 0xF0 been kept, the counter would overflow at exactly this state.
    sched.advance_to(1000 + 16 * 4096);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(wdt.read8(TCNT), 16);
    EXPECT_NE(trace.captured().find("TCNT write ignored: TME = 0"), std::string::npos);
}

TEST_F(WatchdogFixture, IntervalModeSetsOvfAndKeepsCounting)
{
    wdt.write16(TCSR, 0xA520); // interval timer, running, phi/2
    // 256 counts of 2 states each make the first overflow fall at 512.
    sched.advance_to(512);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(wdt.tcsr() & tcsr::OVF, tcsr::OVF);
    // OVF clears only when a 0 is written after read8 has returned it as 1. The tcsr() accessor
    // used for checking does not count as that read, so this write leaves the flag set.
    wdt.write16(TCSR, 0xA520); // not read as 1 yet: stays
    EXPECT_EQ(wdt.tcsr() & tcsr::OVF, tcsr::OVF);
    EXPECT_EQ(wdt.read8(TCSR) & tcsr::OVF, tcsr::OVF);
    wdt.write16(TCSR, 0xA520);
    EXPECT_EQ(wdt.tcsr() & tcsr::OVF, 0);
    // Clearing the flag did not restart the count: the second overflow comes 512 states after the
    // first.
    sched.advance_to(1024);
    EXPECT_EQ(wdt.tcsr() & tcsr::OVF, tcsr::OVF);
}

class WatchdogDividers : public ::testing::TestWithParam<std::pair<int, States>> {};

TEST_P(WatchdogDividers, CountClock)
{
    EXPECT_EQ(Watchdog::divider(static_cast<std::uint8_t>(GetParam().first)), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchdogDividers,
                         ::testing::Values(std::pair<int, States>{0, 2}, std::pair<int, States>{1, 32},
                                           std::pair<int, States>{2, 64}, std::pair<int, States>{3, 128},
                                           std::pair<int, States>{4, 256}, std::pair<int, States>{5, 512},
                                           std::pair<int, States>{6, 2048}, std::pair<int, States>{7, 4096}),
                         [](const auto& info) { return "cks" + std::to_string(info.param.first); });

} // namespace
} // namespace board
