/*
 * Steps a scheduler to chosen states and checks what a refresh timer's registers and its interrupt
 * request show there. The tests write a clock selection and a compare value, advance time, then
 * read the counter and the flag. Expected times are counts multiplied by the divider, with one
 * extra count because the match takes effect as the counter leaves RTCOR.
 */
#include "refresh_timer.h"

#include <gtest/gtest.h>

#include <string>

namespace board {
namespace {

constexpr std::uint32_t RFSHCR = 0xFFFFAC, RTMCSR = 0xFFFFAD, RTCNT = 0xFFFFAE, RTCOR = 0xFFFFAF;

// Members are built in declaration order, so sched, trace and intc must stay above rt, which is
// constructed from them.
struct RefreshFixture : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    RefreshTimer rt{sched, trace, intc, vec::cmi};
    RefreshFixture()
    {
        trace.capture();
        rt.reset();
    }
    bool line() const { return intc.requested(vec::cmi); }
};

TEST_F(RefreshFixture, ResetValuesAndReservedBits)
{
    EXPECT_EQ(rt.read8(RFSHCR), 0x02);
    EXPECT_EQ(rt.read8(RTMCSR), 0x07);
    EXPECT_EQ(rt.read8(RTCNT), 0x00);
    EXPECT_EQ(rt.read8(RTCOR), 0xFF);
    rt.write8(RTMCSR, 0x00);
    EXPECT_EQ(rt.read8(RTMCSR), 0x07);
    rt.write8(RFSHCR, 0x00);
    EXPECT_EQ(rt.read8(RFSHCR), 0x02);
    sched.advance_to(100000);
    EXPECT_EQ(rt.read8(RTCNT), 0x00);   // CKS = 000: stopped
}

TEST_F(RefreshFixture, CountClocks)
{
    const States table[8] = {0, 2, 8, 32, 128, 512, 2048, 4096};
    for (unsigned cks = 0; cks < 8; ++cks)
        EXPECT_EQ(RefreshTimer::divider(cks), table[cks]) << cks;
    // phi/8 from state 3: counts at 8, 16, ..., 96.
    sched.set_now(3);
    rt.write8(RTMCSR, 2 << 3);
    sched.advance_to(100);
    EXPECT_EQ(rt.read8(RTCNT), 12);
}

// RTCOR = 99 at phi/2: RTCNT leaves 99 after 100 counts, every 200 states.
TEST_F(RefreshFixture, CompareMatchClearsSetsCmfAndInterrupts)
{
    rt.write8(RTCOR, 99);
    rt.write8(RTMCSR, rtmcsr::CMIE | 1 << 3);
    sched.advance_to(199);
    EXPECT_EQ(rt.read8(RTCNT), 99);
    EXPECT_EQ(rt.read8(RTMCSR) & rtmcsr::CMF, 0);
    EXPECT_FALSE(line());
    sched.advance_to(200);
    EXPECT_EQ(rt.read8(RTCNT), 0);
    // This read sees CMF as 1, which is what allows the write of 0 below to clear it.
    EXPECT_EQ(rt.read8(RTMCSR) & rtmcsr::CMF, rtmcsr::CMF);
    EXPECT_TRUE(line());
    // Clear by writing 0 after reading 1.
    rt.write8(RTMCSR, rtmcsr::CMIE | 1 << 3);
    EXPECT_FALSE(line());
    // Rewriting RTMCSR with the same clock does not disturb the count, so the next match is 200
    // states after the last.
    sched.advance_to(400);
    EXPECT_TRUE(line());
    EXPECT_EQ(rt.read8(RTCNT), 0);
}

TEST_F(RefreshFixture, CmfWithoutCmieRaisesNothing)
{
    rt.write8(RTCOR, 9);
    rt.write8(RTMCSR, 1 << 3);
    // RTCOR = 9 gives 10 counts of 2 states, so the match falls at state 20.
    sched.advance_to(20);
    EXPECT_EQ(rt.read8(RTMCSR), rtmcsr::CMF | 1 << 3 | 0x07);
    EXPECT_FALSE(line());
    // Writing 1 to CMF leaves it set, and enabling the interrupt then raises the request at once,
    // without another match.
    rt.write8(RTMCSR, rtmcsr::CMF | rtmcsr::CMIE | 1 << 3);   // CMIE with CMF still set
    EXPECT_TRUE(line());
}

TEST_F(RefreshFixture, CounterWriteAboveRtcorWrapsFirst)
{
    rt.write8(RTCOR, 0x10);
    rt.write8(RTMCSR, 1 << 3);
    rt.write8(RTCNT, 0xF0);
    // From 0xF0 it takes 16 counts to wrap to 0 and 16 more to reach 0x10: 0x20 counts, 64 states.
    // The flag comes one count later.
    sched.advance_to(2 * 0x20);
    EXPECT_EQ(rt.read8(RTCNT), 0x10);
    EXPECT_EQ(rt.read8(RTMCSR) & rtmcsr::CMF, 0);   // no flag on the wrap
    sched.advance_to(2 * 0x21);
    EXPECT_EQ(rt.read8(RTMCSR) & rtmcsr::CMF, rtmcsr::CMF);
}

TEST_F(RefreshFixture, RefreshModeIsTracedOnce)
{
    rt.write8(RFSHCR, 0x24);   // DRAME, RFSHE
    rt.write8(RFSHCR, 0x24);
    EXPECT_EQ(rt.read8(RFSHCR), 0x26);
    // Fetched after both writes, so equal first and last positions mean the repeated write added
    // no second line.
    const std::string& t = trace.captured();
    EXPECT_NE(t.find("refresh is not modelled"), std::string::npos);
    EXPECT_EQ(t.find("refresh is not modelled"), t.rfind("refresh is not modelled"));
}

} // namespace
} // namespace board
