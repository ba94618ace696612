// The chip's modules as a program meets them in run mode: small assembly
// programs in flash, run from the reset vector on the whole board in
// simulated time, each ending asleep with its findings in registers or RAM.
#include "board_rig.h"
#include "pin_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace board {
namespace {

struct RunRig {
    Trace trace;
    std::unique_ptr<Board> board;

    explicit RunRig(const std::string& program, BoardConfig config = {})
    {
        trace.capture();
        config.exit_on_sleep = true;
        board = std::make_unique<Board>(config, trace);
        board->set_mode(ChipMode::run);
        auto image = load_test_program(program);
        EXPECT_FALSE(image.empty()) << program;
        std::copy(image.begin(), image.end(), board->flash().cells().begin());
        board->bus().invalidate(0, flash_size - 1);
    }
    // P4's input pins as a byte (the programs read their options there).
    void set_p4(std::uint8_t v)
    {
        for (unsigned bit = 0; bit < 8; ++bit)
            board->ports().set_input(P4, bit, (v >> bit) & 1);
    }
    // Powers on (unless done) and runs until the program ends or `budget`
    // states have passed; true when it ended.
    bool run(States budget = 2'000'000)
    {
        if (!board->powered())
            board->power_on();
        States end = board->now() + budget;
        while (board->end_status() < 0 && board->now() < end)
            if (board->run(std::min(end, board->now() + 100'000)) == Board::Run::idle)
                break;
        return board->end_status() >= 0;
    }
    std::uint8_t r8(unsigned n) const { return board->cpu().r8(n); }     // 8-15: R0L-R7L
    std::uint16_t r16(unsigned n) const { return board->cpu().er[n] & 0xFFFF; }
    std::uint16_t ram16(std::uint32_t addr)
    {
        return static_cast<std::uint16_t>(board->bus().peek(addr) << 8 | board->bus().peek(addr + 1));
    }
    // The state count of the n-th trace line that holds `text`, or never.
    States time_of(const std::string& text, unsigned n = 0) const
    {
        const std::string& t = trace.captured();
        std::size_t at = 0;
        for (unsigned i = 0;; ++i, ++at) {
            at = t.find(text, at);
            if (at == std::string::npos)
                return never;
            if (i == n)
                break;
        }
        std::size_t line = t.rfind('\n', at);
        line = line == std::string::npos ? 0 : line + 1;
        return std::strtoull(t.c_str() + line, nullptr, 10);
    }
};

constexpr unsigned R0L = 8, R1L = 9, R2L = 10, R3L = 11;

// TIOR IOA = 11: channel 0 toggles, channel 2 gives "1 output".
TEST(ChipRun, ToggleOutputOnChannel2GivesOne)
{
    RunRig rig("run_itu_toggle");
    ASSERT_TRUE(rig.run()) << rig.trace.captured();
    EXPECT_EQ(rig.r8(R0L), 0);
    EXPECT_EQ(rig.r8(R1L), 0xAA) << "TIOCA0 after eight matches";
    EXPECT_EQ(rig.r8(R2L), 0xFF) << "TIOCA2 after eight matches";
}

// RAM over a reset with power kept: the watchdog's reset and the reset pin
// leave it alone; power-on gives the fill pattern.
TEST(ChipRun, ResetWithPowerKeptLeavesRamAlone)
{
    const struct {
        const char* what;
        bool watchdog;
        std::uint8_t rstcsr;
    } table[] = {{"watchdog reset", true, 0xBF}, {"reset pin", false, 0x3F}};
    for (auto& e : table) {
        SCOPED_TRACE(e.what);
        RunRig rig("run_reset_keeps_ram");
        rig.set_p4(e.watchdog ? 0xFF : 0xFE);
        if (!e.watchdog) {
            ASSERT_FALSE(rig.run(10'000));   // spins
            rig.board->reset_chip(ResetCause::reset_pin);
        }
        ASSERT_TRUE(rig.run()) << rig.trace.captured().substr(0, 3000);
        EXPECT_EQ(rig.r8(R0L), 1);
        EXPECT_EQ(rig.r8(R1L), ram_fill_pattern);
        EXPECT_EQ(rig.r8(R2L), e.rstcsr);
    }
}

// The watchdog's internal reset lasts 518 states: from the overflow to the
// reset exception's end is 518 states more than from power-on to it.
TEST(ChipRun, WatchdogResetLasts518States)
{
    RunRig rig("run_reset_keeps_ram");
    ASSERT_TRUE(rig.run());
    States power_on = rig.time_of("board power on");
    States first = rig.time_of("run mode: reset vector", 0);
    States overflow = rig.time_of("overflow: watchdog reset");
    States second = rig.time_of("run mode: reset vector", 1);
    ASSERT_NE(second, never) << rig.trace.captured();
    EXPECT_EQ(second - overflow, 518 + (first - power_on));
}

// Software standby ends on NMI, IRQ0, IRQ1 and IRQ2 (not IRQ3), each taken
// once the oscillator has settled (STS = 000: 8,192 states); the NMI edge
// follows SYSCR.NMIEG.
TEST(ChipRun, PinPressesWakeSoftwareStandby)
{
    constexpr States press = 100'000, release = 300'000;
    const struct {
        const char* pin;
        bool rising_nmi;
        std::uint8_t status;
        States woken;   // the wake request: the press or the release
    } table[] = {
        {"NMI", false, 7, press},  {"P8.0", false, 12, press}, {"P8.1", false, 13, press},
        {"P8.2", false, 14, press}, {"P8.3", false, 0xEE, never}, {"NMI", true, 7, release},
    };
    for (auto& e : table) {
        SCOPED_TRACE(std::string(e.pin) + (e.rising_nmi ? " rising" : ""));
        RunRig rig("run_standby_wake");
        rig.set_p4(e.rising_nmi ? 0xFE : 0xFF);
        PinChange down, up;
        std::string error;
        ASSERT_TRUE(parse_pin_change(std::string(e.pin) + "=0", down, error)) << error;
        up = down;
        up.level = true;
        down.at = press;
        up.at = release;
        rig.board->add_pin_changes({down, up});
        ASSERT_TRUE(rig.run(1'000'000)) << rig.trace.captured().substr(0, 4000);
        EXPECT_EQ(rig.r8(R0L), e.status);
        States taken = rig.time_of("cpu interrupt, vector");
        if (e.woken == never) {
            EXPECT_EQ(taken, never);
            EXPECT_LT(rig.board->now(), release + 1000);   // ends once no pin changes any more
        } else {
            EXPECT_GE(taken, e.woken + 8192);
            EXPECT_LE(taken, e.woken + 8192 + 20);
        }
    }
}

TEST(ChipRun, WatchdogCounterWriteWhileStoppedHasNoEffect)
{
    RunRig rig("run_wdt_tcnt");
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.r8(R0L), 0x00) << "TCNT after a write with TME = 0";
    EXPECT_EQ(rig.r8(R1L), 0x80) << "TCNT after a write with TME = 1";
}

TEST(ChipRun, SynchronisedItuChannelsPresetAndClearTogether)
{
    RunRig rig("run_itu_sync");
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.r16(1), 0x1234) << "TCNT1 after the TCNT0 preset";
    EXPECT_LT(rig.r16(2), 50u) << "TCNT0 soon after its clear";
    EXPECT_EQ(rig.r16(3), rig.r16(2)) << "TCNT1 cleared with TCNT0";
}

// Mapped with their reset values: with --strict the reads do not end the run.
TEST(ChipRun, MstcrAndRamcrReadTheirResetValues)
{
    BoardConfig config;
    config.strict = true;
    RunRig rig("run_kept_regs", config);
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.board->end_message(), "");
    EXPECT_EQ(rig.r8(R0L), 0x40) << "MSTCR";
    EXPECT_EQ(rig.r8(R1L), 0xF0) << "RAMCR";
    EXPECT_EQ(rig.r8(R2L), 0x40) << "MSTCR after writing 0";
    EXPECT_EQ(rig.r8(R3L), 0xF0) << "RAMCR after writing 0";
}

// RTCOR = 99 at phi/2: a CMI every 200 states.
TEST(ChipRun, RefreshTimerInterruptEvery200States)
{
    RunRig rig("run_refresh_cmi");
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.r8(R0L), 5);
    EXPECT_LT(rig.r8(R1L), 20);
    States t[5];
    for (unsigned i = 0; i < 5; ++i)
        t[i] = rig.time_of("interrupt, vector 21", i);
    ASSERT_NE(t[4], never) << rig.trace.captured();
    for (unsigned i = 1; i < 5; ++i)
        EXPECT_EQ(t[i] - t[i - 1], 200u) << i;
}

// A/D conversions: the codes for given voltages, and the states from
// setting ADST to seeing ADF (the conversion time and the polling loop's
// pass, up to 12 states) or to the ADI handler.
TEST(ChipRun, AdConversionsGiveTheCodesInTheDocumentedTime)
{
    const double volts[8] = {0.0, 1.25, 2.5, 3.75, 5.0, 0.6, 4.2, 3.3};
    auto code = [&](unsigned n) { return static_cast<std::uint16_t>(AdConverter::code(volts[n], 5.0) << 6); };
    const struct {
        const char* what;
        std::uint8_t p4;            // bit 5 low: ADI; 4 SCAN; 3 CKS; 2-0 CH
        States min_states, max_states;
        std::uint16_t addr[4];      // ADDRA-D
        std::uint8_t status;
    } table[] = {
        {"single AN1, CKS 0", 0x21, 259, 266 + 32, {0, code(1), 0, 0}, 0},
        {"single AN2, CKS 1", 0x2A, 131, 134 + 32, {0, 0, code(2), 0}, 0},
        {"single AN6, CKS 0", 0x26, 259, 266 + 32, {0, 0, code(6), 0}, 0},
        {"scan AN0-3, CKS 0", 0x33, 4 * 259, 4 * 259 + 7 + 32, {code(0), code(1), code(2), code(3)}, 0},
        {"scan AN4-5, CKS 1", 0x3D, 2 * 131, 2 * 131 + 3 + 32, {code(4), code(5), 0, 0}, 0},
        {"single AN4 by ADI", 0x04, 259, 266 + 48, {code(4), 0, 0, 0}, 60},
    };
    for (auto& e : table) {
        SCOPED_TRACE(e.what);
        RunRig rig("run_adc");
        for (unsigned n = 0; n < 8; ++n)
            rig.board->adc().set_input(n, volts[n]);
        rig.set_p4(e.p4);
        ASSERT_TRUE(rig.run()) << rig.trace.captured().substr(0, 3000);
        EXPECT_EQ(rig.r8(R0L), e.status);
        for (unsigned r = 0; r < 4; ++r)
            EXPECT_EQ(rig.ram16(0xFFF000 + 2 * r), e.addr[r]) << "ADDR" << char('A' + r);
        States states = rig.ram16(0xFFF008);
        EXPECT_GE(states, e.min_states);
        EXPECT_LE(states, e.max_states);
        std::uint8_t adcsr = rig.board->bus().peek(0xFFF00A);
        bool scan = e.p4 & 0x10;
        EXPECT_EQ(adcsr & 0xA0, scan ? 0xA0 : 0x80) << "ADF, and ADST only in scan mode";
    }
}

} // namespace
} // namespace board
