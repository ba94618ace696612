// A debugger's breakpoints in the CPU: entries of the predecode cache that
// stop the chain before their instruction, whatever reaches them (the next
// entry, a linked branch, the slow fetch), leaving memory as it was.
#include "machine.h"

#include <gtest/gtest.h>

namespace {

// 0x100: inc.l #1,er0; 0x102: bra 0x100.
struct Loop : ::testing::Test {
    Machine m;
    void SetUp() override { m.load(0x100, "0b70 40fc"); }
};

TEST_F(Loop, RunsFreelyWithoutBreakpoints)
{
    m.cpu.run_until(m.bus.now() + 1000);
    EXPECT_FALSE(m.cpu.at_breakpoint());
    EXPECT_GT(m.cpu.er[0], 100u);
}

TEST_F(Loop, StopsBeforeTheInstructionEveryPass)
{
    m.cpu.run_until(m.bus.now() + 100);   // the loop cached and linked
    std::uint32_t count = m.cpu.er[0];
    for (std::uint32_t at : {0x102u, 0x100u}) {
        m.cpu.set_breakpoint(at);
        EXPECT_TRUE(m.cpu.has_breakpoint(at));
        std::uint64_t limit = m.bus.now() + 100000;
        m.cpu.run_until(limit);
        ASSERT_TRUE(m.cpu.at_breakpoint()) << at;
        EXPECT_EQ(m.cpu.pc, at);
        EXPECT_LT(m.bus.now(), limit);
        // Held until the stop is cleared.
        std::uint64_t t = m.bus.now();
        std::uint32_t er0 = m.cpu.er[0];
        m.cpu.run_until(limit);
        m.cpu.step();
        EXPECT_EQ(m.bus.now(), t);
        EXPECT_EQ(m.cpu.er[0], er0);
        // Past it (as a debugger steps over it), around the loop, and stopped again.
        m.cpu.clear_breakpoint_stop();
        m.cpu.clear_breakpoint(at);
        m.cpu.step();
        m.cpu.set_breakpoint(at);
        m.cpu.run_until(limit);
        ASSERT_TRUE(m.cpu.at_breakpoint());
        EXPECT_EQ(m.cpu.pc, at);
        EXPECT_EQ(m.cpu.er[0], er0 + 1);
        m.cpu.clear_breakpoint_stop();
        m.cpu.clear_breakpoint(at);
        EXPECT_FALSE(m.cpu.has_breakpoint(at));
    }
    EXPECT_GT(m.cpu.er[0], count);
    // The program's bytes are untouched.
    EXPECT_EQ(m.bus.peek(0x100), 0x0b);
    EXPECT_EQ(m.bus.peek(0x102), 0x40);
}

TEST_F(Loop, RemovedBreakpointsStopNothing)
{
    m.cpu.set_breakpoint(0x102);
    m.cpu.set_breakpoint(0x100);
    m.cpu.run_until(m.bus.now() + 1000);
    ASSERT_TRUE(m.cpu.at_breakpoint());
    m.cpu.clear_breakpoints();
    m.cpu.clear_breakpoint_stop();
    std::uint32_t er0 = m.cpu.er[0];
    m.cpu.run_until(m.bus.now() + 1000);
    EXPECT_FALSE(m.cpu.at_breakpoint());
    EXPECT_GT(m.cpu.er[0], er0 + 100);
}

TEST_F(Loop, SurvivesTheCodeBeingWritten)
{
    m.cpu.set_breakpoint(0x100);
    m.cpu.run_until(m.bus.now() + 1000);
    ASSERT_TRUE(m.cpu.at_breakpoint());
    m.cpu.clear_breakpoint_stop();
    // Rewritten in place (inc.l #2,er0): still a breakpoint there; the new
    // instruction runs once it is passed.
    m.bus.poke(0x101, 0xF0);
    m.cpu.run_until(m.bus.now() + 1000);
    ASSERT_TRUE(m.cpu.at_breakpoint());
    std::uint32_t er0 = m.cpu.er[0];
    m.cpu.clear_breakpoint_stop();
    m.cpu.clear_breakpoint(0x100);
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[0], er0 + 2);
}

} // namespace
