#include "intc.h"
#include "system_control.h"

#include "cpu/cpu.h"

#include <gtest/gtest.h>

namespace board {
namespace {

constexpr std::uint32_t SYSCR = 0xFFFFF2, ISCR = 0xFFFFF4, IER = 0xFFFFF5, ISR = 0xFFFFF6,
                        IPRA = 0xFFFFF8, IPRB = 0xFFFFF9;
constexpr std::uint8_t I = h8::CCR_I, UI = h8::CCR_UI;

struct IntcFixture : ::testing::Test {
    Trace trace;
    InterruptController intc{trace};
    IntcFixture() { intc.reset(); }
};

TEST_F(IntcFixture, ResetValues)
{
    SystemControl system{intc};
    system.reset();
    EXPECT_EQ(system.read8(SYSCR), 0x0B);
    EXPECT_EQ(system.read8(0xFFFFF1), 0xC7);   // MDCR in mode 7
    EXPECT_EQ(system.read8(0x0FFFF2), 0x0B);   // the 20-bit form
    for (std::uint32_t a : {ISCR, IER, ISR, IPRA, IPRB})
        EXPECT_EQ(intc.read8(a), 0x00) << std::hex << a;
}

// SYSCR sets the controller's mode: UE and the NMI edge.
TEST_F(IntcFixture, SyscrSetsTheControlModeAndTheNmiEdge)
{
    SystemControl system{intc};
    system.reset();
    system.write8(SYSCR, 0x00);   // UE 0, NMIEG 0 (bit 1 reads 1)
    EXPECT_EQ(system.read8(SYSCR), 0x02);
    intc.write8(IPRA, 0x04);      // ITU0 at level 1
    intc.set_request(vec::itu(0), true);
    EXPECT_EQ(intc.select(I), int(vec::itu(0)));   // UE = 0: I masks level 0 only
    system.write8(SYSCR, 0x0C);   // UE 1, NMIEG 1
    EXPECT_EQ(intc.select(I), -1);
    intc.set_nmi_pin(false);
    EXPECT_EQ(intc.select(I), -1);                 // a falling edge: not with NMIEG = 1
    intc.set_nmi_pin(true);
    EXPECT_EQ(intc.select(I), int(vec::nmi));
}

// Within one level the lower vector goes first; a level-1 source goes before
// every level-0 one.
TEST_F(IntcFixture, PriorityOrder)
{
    const struct {
        std::uint8_t ipra, iprb;
        std::vector<unsigned> requests;
        int expected;
    } table[] = {
        {0x00, 0x00, {vec::sci1 + 1, vec::itu(0), vec::wovi}, int(vec::wovi)},
        {0x00, 0x00, {vec::sci1 + 1, vec::itu(4) + 2}, int(vec::itu(4) + 2)},
        {0x00, 0x04, {vec::sci1 + 1, vec::itu(0), vec::wovi}, int(vec::sci1 + 1)},   // IPRB2: SCI1
        {0x04, 0x04, {vec::sci1 + 1, vec::itu(0) + 1, vec::wovi}, int(vec::itu(0) + 1)},
        {0x01, 0x00, {vec::itu(1), vec::itu(2) + 2}, int(vec::itu(2) + 2)},       // IPRA0: ITU2
        {0x00, 0x80, {vec::itu(2), vec::itu(3)}, int(vec::itu(3))},               // IPRB7: ITU3
        {0x00, 0x00, {}, -1},
    };
    for (auto& e : table) {
        InterruptController c{trace};
        c.reset();
        c.write8(IPRA, e.ipra);
        c.write8(IPRB, e.iprb);
        for (unsigned v : e.requests)
            c.set_request(v, true);
        EXPECT_EQ(c.select(0), e.expected) << "IPRA " << int(e.ipra) << " IPRB " << int(e.iprb);
    }
}

// The two interrupt control modes: which requests the CCR lets through.
TEST_F(IntcFixture, MaskingInBothControlModes)
{
    const struct {
        bool ue;
        std::uint8_t ccr;
        bool level1_taken, level0_taken;
        std::uint8_t sets;   // CCR bits the entry sets
    } table[] = {
        {true, 0, true, true, I},
        {true, UI, true, true, I},       // UI is a user bit in this mode
        {true, I, false, false, I},
        {false, 0, true, true, I | UI},
        {false, I, true, false, I | UI},
        {false, I | UI, false, false, I | UI},
        {false, UI, true, true, I | UI},
    };
    for (auto& e : table) {
        InterruptController c{trace};
        h8::Bus bus(24);
        h8::Memory stack(0x100, true, 0xFFFF00);
        bus.map_memory(stack, h8::on_chip_memory_cost, h8::RegionKind::ram);
        h8::Cpu cpu(bus);
        c.attach(cpu);
        c.reset();
        c.set_ue(e.ue);
        c.write8(IPRA, 0x04);                 // ITU0 at level 1
        c.set_request(vec::itu(1), true);     // level 0
        EXPECT_EQ(c.select(e.ccr), e.level0_taken ? int(vec::itu(1)) : -1)
            << "level 0 alone, UE " << e.ue << " CCR " << int(e.ccr);
        c.set_request(vec::itu(0), true);
        int want = e.level1_taken ? int(vec::itu(0)) : -1;
        EXPECT_EQ(c.select(e.ccr), want) << "UE " << e.ue << " CCR " << int(e.ccr);
        // The CPU's entry sets I, and UI too when UE = 0.
        cpu.er[7] = 0xFFFFF0;
        cpu.ccr = e.ccr;
        cpu.accept_interrupt(vec::itu(0));
        c.accept(vec::itu(0));
        EXPECT_EQ(cpu.ccr & (I | UI), e.sets | (e.ccr & UI)) << "UE " << e.ue << " CCR " << int(e.ccr);
        // Masked for everything but NMI, whatever is requested:
        EXPECT_EQ(c.all_masked(e.ccr), !e.level1_taken);
    }
}

TEST_F(IntcFixture, NmiIgnoresTheMaskAndFollowsItsEdge)
{
    intc.set_nmi_pin(true);   // high: no edge
    EXPECT_EQ(intc.select(I | UI), -1);
    intc.set_nmi_pin(false);  // falling edge (NMIEG = 0)
    EXPECT_EQ(intc.select(I | UI), int(vec::nmi));
    EXPECT_EQ(intc.select(I | UI, true), int(vec::nmi));   // wakes from standby too
    intc.accept(vec::nmi);
    EXPECT_EQ(intc.select(I | UI), -1);
    intc.set_nmi_edge(true);   // SYSCR.NMIEG: rising edge
    intc.set_nmi_pin(true);
    EXPECT_EQ(intc.select(0), int(vec::nmi));
}

TEST_F(IntcFixture, IrqEdgeModeFlagsFallingEdges)
{
    intc.write8(ISCR, 0x01);   // IRQ0 on the falling edge
    intc.write8(IER, 0x01);
    intc.set_irq_pin(0, false);
    EXPECT_EQ(intc.read8(ISR), 0x01);
    EXPECT_EQ(intc.select(0), int(vec::irq0));
    intc.set_irq_pin(0, true);
    EXPECT_EQ(intc.read8(ISR), 0x01);   // kept until cleared or taken
    intc.accept(vec::irq0);
    EXPECT_EQ(intc.read8(ISR), 0x00);
    intc.set_irq_pin(0, false);
    EXPECT_EQ(intc.read8(ISR), 0x01);
    intc.write8(ISR, 0x00);             // read as 1, write 0: cleared
    EXPECT_EQ(intc.read8(ISR), 0x00);
    EXPECT_EQ(intc.select(0), -1);
}

TEST_F(IntcFixture, IrqLevelModeHoldsWhileLow)
{
    intc.write8(IER, 0x20);     // IRQ5, level mode (ISCR 0)
    intc.set_irq_pin(5, false);
    EXPECT_EQ(intc.select(0), int(vec::irq0 + 5));
    intc.read8(ISR);
    intc.write8(ISR, 0x00);     // pin still low: set again
    EXPECT_EQ(intc.read8(ISR), 0x20);
    intc.accept(vec::irq0 + 5); // taken while low: stays
    EXPECT_EQ(intc.read8(ISR), 0x20);
    intc.set_irq_pin(5, true);
    intc.read8(ISR);
    intc.write8(ISR, 0x00);
    EXPECT_EQ(intc.read8(ISR), 0x00);
    EXPECT_EQ(intc.select(0), -1);
    intc.write8(IER, 0x00);
    intc.set_irq_pin(5, false);  // flagged, but not enabled
    EXPECT_EQ(intc.read8(ISR), 0x20);
    EXPECT_EQ(intc.select(0), -1);
}

} // namespace
} // namespace board
