#include "adc.h"

#include <gtest/gtest.h>

#include <string>

namespace board {
namespace {

constexpr std::uint32_t ADDRA = 0xFFFFE0, ADDRB = 0xFFFFE2, ADDRC = 0xFFFFE4, ADDRD = 0xFFFFE6,
                        ADCSR = 0xFFFFE8, ADCR = 0xFFFFE9;

struct AdcFixture : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    AdConverter adc{sched, trace, intc, vec::adi};
    AdcFixture()
    {
        trace.capture();
        adc.reset();
    }
    bool line() const { return intc.requested(vec::adi); }
    std::uint16_t word(std::uint32_t addr) { return adc.read16(addr); }
};

TEST_F(AdcFixture, ResetValues)
{
    for (std::uint32_t a = ADDRA; a <= ADDRD + 1; ++a)
        EXPECT_EQ(adc.read8(a), 0x00) << std::hex << a;
    EXPECT_EQ(adc.read8(ADCSR), 0x00);
    EXPECT_EQ(adc.read8(ADCR), 0x7F);
    adc.write8(ADCR, 0x00);   // reserved bits read 1
    EXPECT_EQ(adc.read8(ADCR), 0x7F);
    adc.write8(ADDRA, 0x55);  // read-only
    EXPECT_EQ(adc.read8(ADDRA), 0x00);
}

// Codes for voltages against AVref: the nearest of 1024 steps, left-justified.
TEST_F(AdcFixture, CodesForVoltages)
{
    const struct {
        double volts, avref;
        unsigned code;
    } table[] = {
        {0.0, 5.0, 0x000},    {1.25, 5.0, 0x100}, {2.5, 5.0, 0x200},   {5.0, 5.0, 0x3FF},
        {0.0024, 5.0, 0x000}, {0.0025, 5.0, 0x001}, {3.3, 3.3, 0x3FF}, {1.0, 3.3, 0x136},
        {4.9951, 5.0, 0x3FF}, {-0.1, 5.0, 0x000},
    };
    for (auto& e : table)
        EXPECT_EQ(AdConverter::code(e.volts, e.avref), e.code) << e.volts << " V against " << e.avref;
}

// Single mode: the result of AN1 in ADDRB, ADF set and ADST cleared at the
// end, 259 to 266 states after the start with CKS = 0 and 131 to 134 with
// CKS = 1 (the wait for the converter's clock).
TEST_F(AdcFixture, SingleConversionTimeByCks)
{
    const struct {
        bool cks;
        States start, states;
    } table[] = {
        {false, 800, 259}, {false, 801, 266}, {false, 807, 260}, {false, 803, 264},
        {true, 800, 131},  {true, 801, 134},  {true, 803, 132},
    };
    for (auto& e : table) {
        Scheduler s;
        AdConverter a{s, trace, intc, vec::adi};
        a.reset();
        a.set_input(1, 2.5);
        s.set_now(e.start);
        a.write8(ADCSR, static_cast<std::uint8_t>(adcsr::ADST | (e.cks ? adcsr::CKS : 0) | 1));
        s.advance_to(e.start + e.states - 1);
        EXPECT_EQ(a.read8(ADCSR) & (adcsr::ADF | adcsr::ADST), adcsr::ADST) << e.start << " cks " << e.cks;
        s.advance_to(e.start + e.states);
        EXPECT_EQ(a.read8(ADCSR) & (adcsr::ADF | adcsr::ADST), adcsr::ADF) << e.start << " cks " << e.cks;
        EXPECT_EQ(a.read16(ADDRB), 0x200u << 6);
        EXPECT_EQ(a.read16(ADDRA), 0u);
    }
}

TEST_F(AdcFixture, ResultIsLeftJustifiedAndTheLowByteComesThroughTemp)
{
    adc.set_input(2, 5.0 * 0x2C7 / 1024);   // code 0x2C7 = 10 1100 0111
    adc.write8(ADCSR, adcsr::ADST | 2);
    sched.advance_to(300);
    EXPECT_EQ(adc.read8(ADDRC), 0xB1);       // bits 9-2
    EXPECT_EQ(adc.read8(ADDRC + 1), 0xC0);   // bits 1-0 in 7-6
    EXPECT_EQ(word(ADDRC), 0xB1C0);
    // The low byte alone gives what the last read of a high byte left.
    adc.read8(ADDRA);
    EXPECT_EQ(adc.read8(ADDRC + 1), 0x00);
}

// Scan mode, group 0 up to AN3: every channel into its register, ADF after
// the last one, and on again from AN0 until ADST is cleared.
TEST_F(AdcFixture, ScanModeConvertsTheGroupUntilStopped)
{
    const double volts[4] = {0.5, 1.25, 2.5, 3.75};
    for (unsigned n = 0; n < 4; ++n)
        adc.set_input(n, volts[n]);
    adc.write8(ADCSR, adcsr::ADIE | adcsr::ADST | adcsr::SCAN | 3);   // at 0: clock edge now
    States done = 259 + 3 * 259;
    sched.advance_to(done - 1);
    EXPECT_EQ(adc.read8(ADCSR) & adcsr::ADF, 0);
    EXPECT_EQ(word(ADDRC), 0x200u << 6);
    EXPECT_EQ(word(ADDRD), 0u);
    sched.advance_to(done);
    EXPECT_EQ(adc.read8(ADCSR) & (adcsr::ADF | adcsr::ADST), adcsr::ADF | adcsr::ADST);
    EXPECT_TRUE(line());
    const std::uint32_t regs[4] = {ADDRA, ADDRB, ADDRC, ADDRD};
    for (unsigned n = 0; n < 4; ++n)
        EXPECT_EQ(word(regs[n]), AdConverter::code(volts[n], 5.0) << 6) << "AN" << n;
    // ADF clears by writing 0 after reading 1; the scan goes on.
    adc.write8(ADCSR, adcsr::ADIE | adcsr::ADST | adcsr::SCAN | 3);
    EXPECT_FALSE(line());
    adc.set_input(0, 5.0, done);
    sched.advance_to(done + 259);
    EXPECT_EQ(word(ADDRA), 0x3FFu << 6);
    sched.advance_to(done + 4 * 259);
    EXPECT_TRUE(line());
    // Stopping: no further results.
    adc.write8(ADCSR, adcsr::SCAN | 3);
    adc.set_input(1, 0.0, done + 4 * 259);
    sched.advance_to(done + 20 * 259);
    EXPECT_EQ(word(ADDRB), AdConverter::code(1.25, 5.0) << 6);
    EXPECT_EQ(sched.next_time(), never);
}

// Group 1 (CH2 = 1): AN4 and AN5 go to ADDRA and ADDRB.
TEST_F(AdcFixture, ScanOfTheSecondGroup)
{
    adc.set_input(4, 1.0);
    adc.set_input(5, 4.0);
    adc.set_input(0, 2.0);
    adc.write8(ADCSR, adcsr::ADST | adcsr::SCAN | adcsr::CKS | 5);
    sched.advance_to(131 + 131);
    EXPECT_EQ(adc.read8(ADCSR) & adcsr::ADF, adcsr::ADF);
    EXPECT_EQ(word(ADDRA), AdConverter::code(1.0, 5.0) << 6);
    EXPECT_EQ(word(ADDRB), AdConverter::code(4.0, 5.0) << 6);
}

// A changing input is taken at the end of the sampling window: 90 states
// after the clock edge with CKS = 0.
TEST_F(AdcFixture, InputIsSampledAtTheEndOfTheSamplingWindow)
{
    const struct {
        States change;
        unsigned code;
    } table[] = {{89, 0x000}, {90, 0x000}, {91, 0x3FF}};
    for (auto& e : table) {
        Scheduler s;
        AdConverter a{s, trace, intc, vec::adi};
        a.reset();
        a.set_input(0, 5.0);
        a.set_input(0, 0.0, e.change);
        a.write8(ADCSR, adcsr::ADST);
        s.advance_to(300);
        EXPECT_EQ(a.read16(ADDRA), e.code << 6) << "change at " << e.change;
    }
}

TEST_F(AdcFixture, InterruptFollowsAdfAndAdie)
{
    adc.write8(ADCSR, adcsr::ADST);
    sched.advance_to(300);
    EXPECT_FALSE(line());   // ADIE off
    EXPECT_EQ(adc.read8(ADCSR), adcsr::ADF);
    adc.write8(ADCSR, adcsr::ADF | adcsr::ADIE);   // writing 1 keeps ADF
    EXPECT_TRUE(line());
    adc.write8(ADCSR, adcsr::ADIE);
    EXPECT_FALSE(line());
    EXPECT_EQ(adc.read8(ADCSR), adcsr::ADIE);
    EXPECT_NE(trace.captured().find("a/d AN0 0 V: 0x000"), std::string::npos);
}

TEST_F(AdcFixture, ClearingAdstAbortsTheConversion)
{
    adc.set_input(0, 2.5);
    adc.write8(ADCSR, adcsr::ADST);
    sched.advance_to(100);
    adc.write8(ADCSR, 0x00);
    sched.advance_to(1000);
    EXPECT_EQ(adc.read8(ADCSR), 0x00);
    EXPECT_EQ(word(ADDRA), 0u);
}

} // namespace
} // namespace board
