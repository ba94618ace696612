/*
 * Drives a Flash as programming firmware would, through its control register, writes to its memory
 * and a clock that the tests move by hand. The rig latches one byte, holds P set for a pulse,
 * reads back with PV set and repeats with longer pulses until the value matches. The tests use
 * these steps to check which bits change, how much pulse time a cell needs and what erasing
 * leaves, and look in the captured trace for pulses and misuse.
 */
#include "flash.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

namespace board {
namespace {

constexpr std::uint32_t FLMCR = 0xFFFF40, EBR1 = 0xFFFF42;

// The flash is built from the scheduler and the trace, and members are initialised in the order of
// declaration, so it must stay below both.
struct FlashRig {
    Scheduler sched;
    Trace trace;
    Flash flash{sched, trace};
    FlashRig() { trace.capture(); }

    void flmcr(std::uint8_t v) { flash.registers().write8(FLMCR, v); }
    void wait(States t) { sched.set_now(sched.now() + t); }
    // One pulse of `length` states on the latched byte.
    void pulse(States length)
    {
        // VPPE stays set before, during and after the pulse, since P without it is recorded as
        // misuse. The clock moves while P is set, and that gives the pulse its length.
        flmcr(flmcr::VPPE | flmcr::P);
        wait(length);
        flmcr(flmcr::VPPE);
    }
    std::uint8_t verify(std::uint32_t addr)
    {
        flmcr(flmcr::VPPE | flmcr::PV);
        std::uint8_t v = flash.memory().read8(addr);
        flmcr(flmcr::VPPE);
        return v;
    }
    // The firmware's sequence for one byte; returns the number of pulses.
    int program(std::uint32_t addr, std::uint8_t value)
    {
        flmcr(flmcr::VPPE);
        // The byte is latched once, and every pulse below works on that same latch.
        flash.memory().write8(addr, value);
        for (int n = 1; n <= 6; ++n) {
            // Each pulse is nearly twice the one before: 6 * (40 + 1) = 246 states, then 6 * (80 +
            // 1) = 486, up to 6 * (1280 + 1) = 7686 for the sixth.
            pulse(6 * ((States{40} << (n - 1)) + 1));
            if (verify(addr) == value) {
                flmcr(0);
                return n;
            }
        }
        flmcr(0);
        // Zero means that six pulses did not bring the cell to the value.
        return 0;
    }
};

// The rig is a separate base so that the misuse cases can also use it without a gtest fixture.
struct FlashFixture : ::testing::Test, FlashRig {};

TEST_F(FlashFixture, FirstPulseProgramsByDefault)
{
    EXPECT_EQ(program(0x100, 0x5A), 1);
    EXPECT_EQ(flash.memory().read8(0x100), 0x5A);
    EXPECT_EQ(flash.misuse_count(), 0);
    EXPECT_NE(trace.captured().find("flash pulse 0x000100 246 states"), std::string::npos);
}

TEST_F(FlashFixture, ProgrammingOnlyClearsBits)
{
    flash.cells()[0x10] = 0x0F;
    EXPECT_EQ(program(0x10, 0xF0), 0); // 1 bits of the data cannot return: six pulses, no match
    // The 0 bits of the data still take effect: 0x0F & 0xF0 is 0x00.
    EXPECT_EQ(flash.cells()[0x10], 0x00);
    EXPECT_EQ(flash.pulse_count(), 6);
}

TEST_F(FlashFixture, PulseTimeAccumulates)
{
    flmcr(flmcr::VPPE);
    flash.memory().write8(0x20, 0x00);
    pulse(100);
    EXPECT_EQ(verify(0x20), 0xFF);
    // 100 + 146 = 246 states, exactly the default need, so the verify in between must lose neither
    // the latch nor the time already collected.
    pulse(146);
    EXPECT_EQ(verify(0x20), 0x00);
}

struct NeedCase {
    const char* fault;
    int pulses; // pulses until verify, 0 = never
    friend std::ostream& operator<<(std::ostream& os, const NeedCase& c) { return os << '"' << c.fault << '"'; }
};
class FlashNeeds : public FlashFixture, public ::testing::WithParamInterface<NeedCase> {};

TEST_P(FlashNeeds, CellNeedsItsPulses)
{
    std::string f = GetParam().fault;
    if (f == "never")
        flash.set_cell_never(0x300);
    else if (!f.empty())
        flash.set_cell_need(0x300, pulse_series_states(std::stoi(f)));
    EXPECT_EQ(program(0x300, 0x12), GetParam().pulses);
    EXPECT_EQ(program(0x301, 0x34), 1); // neighbours are not affected
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashNeeds,
                         ::testing::Values(NeedCase{"", 1}, NeedCase{"2", 2}, NeedCase{"3", 3},
                                           NeedCase{"6", 6}, NeedCase{"never", 0}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // not be empty.
                             std::string f = info.param.fault;
                             return f.empty() ? std::string("default") : f == "never" ? f : f + "_pulses";
                         });

struct MisuseCase {
    const char* name;
    // Takes the rig by reference, so each case works on the fresh rig that the test body makes.
    std::function<void(FlashRig&)> act;
    const char* record; // nullptr: no misuse
    friend std::ostream& operator<<(std::ostream& os, const MisuseCase& c) { return os << c.name; }
};
class FlashMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(FlashMisuse, IsRecordedInTheTrace)
{
    FlashRig f;
    GetParam().act(f);
    const char* record = GetParam().record;
    if (record) {
        EXPECT_NE(f.trace.captured().find(std::string("misuse: ") + record), std::string::npos)
            << f.trace.captured();
        EXPECT_GE(f.flash.misuse_count(), 1);
    } else {
        EXPECT_EQ(f.flash.misuse_count(), 0) << f.trace.captured();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashMisuse,
    ::testing::Values(
        MisuseCase{"PWithoutVppe", [](FlashRig& f) { f.flmcr(flmcr::P); }, "P set without VPPE"},
        MisuseCase{"LongPulse",
                   [](FlashRig& f) {
                       f.flmcr(flmcr::VPPE);
                       f.flash.memory().write8(0, 0);
                       f.pulse(20000);
                   },
                   "pulse far longer"},
        MisuseCase{"LongestFirmwarePulseIsFine",
                   [](FlashRig& f) {
                       f.flmcr(flmcr::VPPE);
                       f.flash.memory().write8(0, 0);
                       // The sixth pulse is the longest at 7686 states; 20 more allow for some
                       // delay before P is cleared.
                       f.pulse(7686 + 20);
                   },
                   nullptr},
        MisuseCase{"SecondLatch",
                   [](FlashRig& f) {
                       f.flmcr(flmcr::VPPE);
                       f.flash.memory().write8(0, 0);
                       f.flash.memory().write8(1, 0);
                   },
                   "second latch before verify"},
        MisuseCase{"LatchAfterVerifyIsFine",
                   [](FlashRig& f) {
                       // program() ends its pulses with a verify, which permits the next latch.
                       f.program(0, 0);
                       f.program(1, 0);
                   },
                   nullptr},
        MisuseCase{"Erase", [](FlashRig& f) { f.flmcr(flmcr::VPPE | flmcr::E); }, "E set"},
        MisuseCase{"EraseVerify", [](FlashRig& f) { f.flmcr(flmcr::VPPE | flmcr::EV); }, "EV set"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashFixture, WriteWithoutVppeIsIgnoredAndRegistersRead)
{
    flash.memory().write8(0x40, 0x00);
    EXPECT_EQ(flash.memory().read8(0x40), 0xFF);
    flmcr(0x00);
    EXPECT_EQ(flash.registers().read8(FLMCR), flmcr::VPP); // VPP is read-only
    flash.registers().write8(EBR1, 0xFF);
    EXPECT_EQ(flash.registers().read8(EBR1), 0xFF);
    EXPECT_NE(trace.captured().find("ignored: VPPE clear"), std::string::npos);
}

TEST_F(FlashFixture, EraseKeepsStuckBits)
{
    program(0x1000, 0x00);
    flash.set_stuck_zero(0x1FFFF, 3);
    EXPECT_FALSE(flash.blank());
    flash.erase();
    EXPECT_EQ(flash.cells()[0x1000], 0xFF);
    // Bit 3 stays 0 through the erase: 0xFF without 0x08 is 0xF7.
    EXPECT_EQ(flash.cells()[0x1FFFF], 0xF7);
    // 0x1000 is erased by now, so the stuck bit alone keeps the flash from being blank.
    EXPECT_FALSE(flash.blank());
}

TEST(FlashSeries, PulseSeriesOfTheFirmware)
{
    EXPECT_EQ(pulse_series_states(1), 246u);
    EXPECT_EQ(pulse_series_states(2), 246u + 486);
    // Six pulses add up to 6 * (40 * 63 + 6) = 15156 states.
    EXPECT_EQ(pulse_series_states(6), 15156u);
}

} // namespace
} // namespace board
