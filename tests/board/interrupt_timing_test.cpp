// When the board takes an interrupt, as the chip does: at the end of the
// instruction that makes a request acceptable, one instruction later after
// LDC/ANDC/ORC/XORC to CCR. Each program (asm/irq) measures one behaviour
// and ends with a SLEEP that nothing can wake, R0L being its finding.
#include "board_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace board {
namespace {

struct Ended {
    int status;
    std::string message;
};

// Runs a flash program in run mode until it ends by itself.
Ended run_program(const std::string& name, bool strict = false)
{
    BoardConfig config;
    config.exit_on_sleep = true;
    config.strict = strict;
    config.time_limit = 16'000'000;   // 1 s of simulated time
    Trace trace;
    Board b(config, trace);
    std::vector<std::uint8_t> image = load_test_program(name);
    EXPECT_FALSE(image.empty()) << name;
    std::copy(image.begin(), image.end(), b.flash().cells().begin());
    b.bus().invalidate(0, flash_size - 1);
    b.set_mode(ChipMode::run);
    b.power_on();
    while (b.run(b.now() + 1'000'000) != Board::Run::ended) {
    }
    return {b.end_status(), b.end_message()};
}

struct Case {
    const char* program;
    bool strict;
    int status;
    const char* message;   // part of the end message
    const char* what;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.program << (c.strict ? " --strict" : "");
}

class InterruptTiming : public ::testing::TestWithParam<Case> {};

TEST_P(InterruptTiming, ProgramFindsWhatTheChipDoes)
{
    const Case& c = GetParam();
    Ended e = run_program(c.program, c.strict);
    EXPECT_EQ(e.status, c.status) << c.what;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
}

const Case cases[] = {
    {"hold_andc", false, 1, "", "main-program instructions after ANDC before the handler"},
    {"hold_ldc", false, 1, "", "main-program instructions after LDC before the handler"},
    {"hold_xorc", false, 1, "", "main-program instructions after XORC before the handler"},
    {"enable_tier", false, 0, "", "instructions after the TIER write that enables IMIA0"},
    {"enable_ier", false, 0, "", "instructions after the IER write that enables IRQ0"},
    {"enable_scr", false, 0, "", "instructions after the SCR write that enables TXI1"},
    {"back_to_back", false, 0, "", "main-program instructions between two pending handlers"},
    {"window", false, 1, "", "interrupts the andc; nop; orc window lets in"},
    {"hole_read", false, 9, "", "a hole read goes on without --strict"},
    {"hole_read", true, status_fault, "unmapped read of 0x0fff1c by the instruction at 0x000106",
     "a hole read ends the run with --strict"},
    {"unmodelled_read", false, 9, "", "an unmodelled register read goes on without --strict"},
    {"unmodelled_read", true, status_fault,
     "read of unmodelled register dmac MAR0AR (0x0fff20) by the instruction at 0x000106",
     "an unmodelled register read ends the run with --strict"},
};

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.program) + (info.param.strict ? "_strict" : "");
}

INSTANTIATE_TEST_SUITE_P(Programs, InterruptTiming, ::testing::ValuesIn(cases), case_name);

} // namespace
} // namespace board
