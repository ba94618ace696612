#include "itu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace board {
namespace {

constexpr std::uint32_t TSTR = 0xFFFF60, TMDR = 0xFFFF62, TFCR = 0xFFFF63, TOER = 0xFFFF90;
// Channel 0 and channel 3 registers.
constexpr std::uint32_t TCR0 = 0xFFFF64, TIOR0 = 0xFFFF65, TIER0 = 0xFFFF66, TSR0 = 0xFFFF67,
                        TCNT0 = 0xFFFF68, GRA0 = 0xFFFF6A, GRB0 = 0xFFFF6C;
constexpr std::uint32_t TCR3 = 0xFFFF82, TIOR3 = 0xFFFF83, TSR3 = 0xFFFF85, TCNT3 = 0xFFFF86,
                        GRA3 = 0xFFFF88, BRA3 = 0xFFFF8C;

struct PinChange {
    unsigned channel, which;
    bool driven, level;
    States when;
};

struct ItuFixture : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    Itu itu{sched, trace, intc, vec::itu0};
    std::vector<PinChange> pins;
    ItuFixture()
    {
        trace.capture();
        // Changes of one pin at a time (the ITU reports pins it did not change too).
        itu.on_pin = [this](unsigned c, unsigned w, bool d, bool l, States t) {
            for (auto it = pins.rbegin(); it != pins.rend(); ++it)
                if (it->channel == c && it->which == w) {
                    if (it->driven == d && it->level == l)
                        return;
                    break;
                }
            pins.push_back({c, w, d, l, t});
        };
    }
    void at(States t) { sched.advance_to(t); }
    // Reads TSR as 1 and writes 0 to the flags in `bits`.
    void clear_flags(std::uint32_t tsr_addr, std::uint8_t bits)
    {
        std::uint8_t v = itu.read8(tsr_addr);
        itu.write8(tsr_addr, static_cast<std::uint8_t>(v & ~bits));
    }
};

TEST_F(ItuFixture, ResetValues)
{
    const struct {
        std::uint32_t addr;
        unsigned value;
    } table[] = {
        {TSTR, 0xE0}, {0xFFFF61, 0xE0}, {TMDR, 0x80}, {TFCR, 0xC0}, {TOER, 0xFF}, {0xFFFF91, 0xFF},
        {TCR0, 0x80}, {TIOR0, 0x88}, {TIER0, 0xF8}, {TSR0, 0xF8}, {TCR3, 0x80}, {0xFFFF92, 0x80},
        {0xFFFF95, 0xF8},
    };
    for (auto& e : table)
        EXPECT_EQ(itu.read8(e.addr), e.value) << std::hex << e.addr;
    const struct {
        std::uint32_t addr;
        unsigned value;
    } words[] = {{TCNT0, 0x0000}, {GRA0, 0xFFFF}, {GRB0, 0xFFFF}, {BRA3, 0xFFFF}, {0xFFFF9E, 0xFFFF},
                 {0xFFFF96, 0x0000}};
    for (auto& e : words)
        EXPECT_EQ(itu.read16(e.addr), e.value) << std::hex << e.addr;
    // Reserved bits stay 1.
    itu.write8(TCR0, 0x00);
    itu.write8(TIER0, 0x00);
    EXPECT_EQ(itu.read8(TCR0), 0x80);
    EXPECT_EQ(itu.read8(TIER0), 0xF8);
}

// The prescaler runs from state 0: phi/n counts at the multiples of n.
TEST_F(ItuFixture, CountsOnEachInternalClock)
{
    const struct {
        std::uint8_t tpsc;
        States start, read;
        unsigned count;
    } table[] = {
        {0, 5, 105, 100}, // phi
        {1, 5, 105, 50},  // phi/2: 6, 8, ..., 104
        {2, 5, 105, 25},  // phi/4: 8, ..., 104
        {3, 5, 105, 13},  // phi/8: 8, ..., 104
        {3, 8, 16, 1},    // a tick at the start time itself is not counted
        {3, 7, 8, 1},
    };
    for (auto& e : table) {
        Scheduler s;
        InterruptController ic{trace};
        Itu t{s, trace, ic, vec::itu0};
        s.set_now(e.start);
        t.write8(TCR0, e.tpsc);
        t.write8(TSTR, 0x01);
        s.advance_to(e.read);
        EXPECT_EQ(t.read16(TCNT0), e.count) << "tpsc " << int(e.tpsc) << " start " << e.start;
    }
}

TEST_F(ItuFixture, StopHoldsTheCountAndWritesSetIt)
{
    itu.write8(TSTR, 0x01);
    at(300);
    itu.write8(TSTR, 0x00);
    at(1000);
    EXPECT_EQ(itu.read16(TCNT0), 300);
    itu.write16(TCNT0, 0x1234);
    itu.write8(TSTR, 0x01);
    at(1010);
    EXPECT_EQ(itu.read16(TCNT0), 0x123E);
    EXPECT_EQ(itu.read8(TCNT0), 0x12);
    EXPECT_EQ(itu.read8(TCNT0 + 1), 0x3E);
    itu.write8(TCNT0 + 1, 0x00);   // one byte: the other one stays
    EXPECT_EQ(itu.read16(TCNT0), 0x1200);
}

// 16 MHz, phi/8, GRA = 19999, clear on GRA: a compare match every 160,000
// states (10 ms), the toggle output and the interrupt with it.
TEST_F(ItuFixture, CompareMatchAClearsTogglesAndInterrupts)
{
    itu.write8(TCR0, 0x20 | 0x03);   // CCLR = 01 (GRA), phi/8
    itu.write16(GRA0, 19999);
    itu.write8(TIOR0, 0x03);         // IOA = toggle
    itu.write8(TIER0, 0x01);         // IMIEA
    itu.write8(TSTR, 0x01);
    at(159999);
    EXPECT_EQ(itu.read16(TCNT0), 19999);
    EXPECT_EQ(itu.read8(TSR0) & tsr::IMFA, 0);
    EXPECT_FALSE(intc.requested(vec::itu(0)));
    at(160000);
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::IMFA);
    EXPECT_EQ(itu.read16(TCNT0), 0);
    EXPECT_TRUE(intc.requested(vec::itu(0)));
    EXPECT_EQ(intc.select(0), int(vec::itu(0)));
    clear_flags(TSR0, tsr::IMFA);
    EXPECT_FALSE(intc.requested(vec::itu(0)));
    at(480000);
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_FALSE(pins[1].driven);   // TIOCB0 stays a port pin
    EXPECT_EQ(pins[1].which, 1u);
    pins.erase(pins.begin() + 1);
    EXPECT_TRUE(pins[0].driven);   // the TIOR write takes the pin, level 0
    EXPECT_FALSE(pins[0].level);
    const States toggles[] = {160000, 320000, 480000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pins[1 + i].when, toggles[i]);
        EXPECT_EQ(pins[1 + i].level, i % 2 == 0);
    }
}

TEST_F(ItuFixture, CompareMatchBOutputsAndClearOnB)
{
    itu.write8(TCR0, 0x40);          // CCLR = 10 (GRB), phi
    itu.write16(GRA0, 9);
    itu.write16(GRB0, 29);
    itu.write8(TIOR0, 0x21);         // IOB = 1 at match, IOA = 0 at match
    itu.write8(TIER0, 0x02);         // IMIEB only
    itu.write8(TSTR, 0x01);
    at(10);
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::IMFA);
    EXPECT_FALSE(intc.requested(vec::itu(0)));   // IMIEA is off
    at(29);
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::IMFA);
    at(30);
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::IMFA | tsr::IMFB);
    EXPECT_TRUE(intc.requested(vec::itu(0) + 1));
    EXPECT_EQ(itu.read16(TCNT0), 0);
    ASSERT_GE(pins.size(), 2u);
    EXPECT_EQ(pins.back().which, 1u);
    EXPECT_TRUE(pins.back().level);
    EXPECT_EQ(pins.back().when, 30u);
}

TEST_F(ItuFixture, OverflowAfter65536Counts)
{
    itu.write8(TIER0, 0x04);   // OVIE
    itu.write8(TSTR, 0x01);
    at(65535);
    EXPECT_EQ(itu.read16(TCNT0), 0xFFFF);
    EXPECT_EQ(itu.read8(TSR0) & tsr::OVF, 0);
    at(65536);
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::OVF | tsr::IMFA | tsr::IMFB);   // GRA = GRB = 0xFFFF match too
    EXPECT_EQ(itu.read16(TCNT0), 0);
    EXPECT_TRUE(intc.requested(vec::itu(0) + 2));
}

TEST_F(ItuFixture, FlagsClearOnlyByWritingZeroAfterReadingOne)
{
    itu.write16(GRA0, 4);
    itu.write8(TSTR, 0x01);
    at(5);
    itu.write8(TSR0, 0xF8);   // not read yet: stays
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::IMFA);
    itu.write8(TSR0, 0xFF);   // read, but 1 written: stays
    EXPECT_EQ(itu.read8(TSR0) & 7, tsr::IMFA);
    itu.write8(TSR0, 0xF8);
    EXPECT_EQ(itu.read8(TSR0) & 7, 0);
}

// Buffer operation on channel 3: at each GRA match BRA moves into GRA.
TEST_F(ItuFixture, BufferOperationReloadsGra)
{
    itu.write8(TCR3, 0x20);   // clear on GRA, phi
    itu.write16(GRA3, 49);
    itu.write16(BRA3, 99);
    itu.write8(TFCR, 0xC1);   // BFA3
    itu.write8(TSTR, 0x08);
    at(50);
    EXPECT_EQ(itu.read8(TSR3) & tsr::IMFA, tsr::IMFA);
    EXPECT_EQ(itu.read16(GRA3), 99);
    clear_flags(TSR3, tsr::IMFA);
    at(149);
    EXPECT_EQ(itu.read8(TSR3) & tsr::IMFA, 0);
    EXPECT_EQ(itu.read16(TCNT3), 99);
    at(150);
    EXPECT_EQ(itu.read8(TSR3) & tsr::IMFA, tsr::IMFA);
}

TEST_F(ItuFixture, ToerGatesChannel3Outputs)
{
    auto tioca3_driven = [&] {
        for (auto it = pins.rbegin(); it != pins.rend(); ++it)
            if (it->channel == 3 && it->which == 0)
                return it->driven;
        return false;
    };
    itu.write8(TOER, 0xFE);   // EA3 off
    itu.write8(TIOR3, 0x02);  // IOA = 1 at match
    EXPECT_FALSE(tioca3_driven());
    itu.write8(TOER, 0xFF);
    EXPECT_TRUE(tioca3_driven());
}

// PWM mode on channel 0, clear on GRA = 99, GRB = 24: TIOCA0 is 1 from each
// GRA match (the count after 99: 100 states a period) and 0 from each GRB
// match, 25 states later.
TEST_F(ItuFixture, PwmModeSetsOnGraAndClearsOnGrb)
{
    itu.write8(TCR0, 0x20);          // clear on GRA, phi
    itu.write16(GRA0, 99);
    itu.write16(GRB0, 24);
    itu.write8(TMDR, 0x81);          // PWM0
    itu.write8(TSTR, 0x01);
    at(399);
    std::vector<PinChange> a;
    for (auto& p : pins)
        if (p.channel == 0 && p.which == 0)
            a.push_back(p);
    ASSERT_EQ(a.size(), 7u);
    EXPECT_TRUE(a[0].driven);        // the TMDR write takes the pin, low (the
    EXPECT_FALSE(a[0].level);        // GRB match at 25 leaves it low)
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[1 + 2 * i].when, States(100 * (i + 1)));
        EXPECT_TRUE(a[1 + 2 * i].level);
        EXPECT_EQ(a[2 + 2 * i].when, States(100 * (i + 1) + 25));
        EXPECT_FALSE(a[2 + 2 * i].level);
    }
}

// TIOR IOA = 11 with clear on GRA = 9 at phi: a match every 10 states.
// Channels 0, 1, 3, 4 toggle; channel 2 has no toggle output and gives 1.
TEST_F(ItuFixture, ToggleOutputExceptOnChannel2)
{
    const struct {
        unsigned channel;
        std::vector<bool> levels;   // TIOCA after the matches at 10, 20, 30
    } table[] = {
        {0, {true, false, true}}, {1, {true, false, true}}, {2, {true, true, true}},
        {3, {true, false, true}}, {4, {true, false, true}},
    };
    for (auto& e : table) {
        Scheduler s;
        InterruptController ic{trace};
        Itu t{s, trace, ic, vec::itu0};
        bool level = false;
        t.on_pin = [&](unsigned c, unsigned w, bool, bool l, States) {
            if (c == e.channel && w == 0)
                level = l;
        };
        std::uint32_t base = 0xFFFF00 | itu_reg::channel_base[e.channel];
        t.write8(base + itu_reg::TCR, 0x20);   // clear on GRA, phi
        t.write16(base + itu_reg::GRA, 9);
        t.write8(base + itu_reg::TIOR, 0x03);
        t.write8(TSTR, static_cast<std::uint8_t>(1u << e.channel));
        std::vector<bool> levels;
        for (States at : {15, 25, 35}) {
            s.advance_to(at);
            levels.push_back(level);
        }
        EXPECT_EQ(levels, e.levels) << "channel " << e.channel;
    }
}

// TSNC: a TCNT write to one synchronised channel presets the others; a
// channel that is not synchronised keeps its count.
TEST_F(ItuFixture, SynchronousPresetReachesTheSynchronisedChannels)
{
    constexpr std::uint32_t TSNC = 0xFFFF61, TCNT1 = 0xFFFF72, TCNT2 = 0xFFFF7C;
    itu.write8(TSNC, 0x03);   // channels 0 and 1
    itu.write16(TCNT0, 0x1234);
    EXPECT_EQ(itu.read16(TCNT1), 0x1234);
    EXPECT_EQ(itu.read16(TCNT2), 0x0000);
    itu.write16(TCNT1, 0x0042);
    EXPECT_EQ(itu.read16(TCNT0), 0x0042);
    itu.write16(TCNT2, 0x0777);   // not synchronised
    EXPECT_EQ(itu.read16(TCNT0), 0x0042);
    itu.write8(TSNC, 0x00);
    itu.write16(TCNT0, 0x0001);
    EXPECT_EQ(itu.read16(TCNT1), 0x0042);
}

// Channel 0 clears on GRA = 99 (every 100 states at phi); channel 1, at
// phi/2 with CCLR = 11, is cleared with it while both are synchronised.
TEST_F(ItuFixture, SynchronousClearFollowsTheClearingChannel)
{
    constexpr std::uint32_t TSNC = 0xFFFF61, TCR1 = 0xFFFF6E, TCNT1 = 0xFFFF72;
    const struct {
        std::uint8_t tsnc, tcr1;
        unsigned tcnt1_at_130;
    } table[] = {
        {0x03, 0x61, 15},   // cleared at 100, then 102, ..., 130
        {0x01, 0x61, 65},   // channel 1 not synchronised: counts on
        {0x03, 0x01, 65},   // CCLR = 00: not cleared
    };
    for (auto& e : table) {
        Scheduler s;
        InterruptController ic{trace};
        Itu t{s, trace, ic, vec::itu0};
        t.write8(TSNC, e.tsnc);
        t.write8(TCR0, 0x20);   // clear on GRA, phi
        t.write16(GRA0, 99);
        t.write8(TCR1, e.tcr1);
        t.write8(TSTR, 0x03);
        s.advance_to(130);
        EXPECT_EQ(t.read16(TCNT1), e.tcnt1_at_130) << "TSNC " << int(e.tsnc) << " TCR1 " << int(e.tcr1);
        EXPECT_EQ(t.read16(TCNT0), 30);
    }
}

TEST_F(ItuFixture, UnmodelledModesAreTracedOnceAndKeepTheirValues)
{
    itu.write8(TMDR, 0xC0);          // phase counting (channel 2)
    itu.write8(TMDR, 0xC0);
    itu.write8(TCR0, 0x84);   // external clock TCLKA: no counting
    itu.write8(TSTR, 0x01);
    at(1000);
    EXPECT_EQ(itu.read8(TMDR), 0xC0);
    EXPECT_EQ(itu.read16(TCNT0), 0);
    const std::string& t = trace.captured();
    EXPECT_NE(t.find("phase counting mode is not modelled"), std::string::npos);
    EXPECT_EQ(t.find("phase counting"), t.rfind("phase counting"));
    EXPECT_NE(t.find("external clock"), std::string::npos);
}

} // namespace
} // namespace board
