/*
 * Plays the host's side of the boot-mode exchange against the boot ROM model, with a simulated
 * SCI, RAM and flash but no CPU. A test sends bytes through the fixture, which runs the scheduler
 * dry after each one and records the answers with their times. The exchange runs in a fixed order:
 * zeros until 0x00 comes back, 0x55 answered by 0xAA, two size bytes, the program echoed byte by
 * byte, then the erase and a final 0xAA or 0xFF. Fault flags and flash cells have to be set before
 * the bytes that reach the step they affect.
 */
#include "boot_rom.h"
#include "line.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace board {
namespace {

// A host on SCI1's line: each byte arrives one character time (10 bits at the
// host's rate) after the previous one, or after the last answer.
struct BootFixture : ::testing::Test {
    // The order of these members matters: the later ones are constructed from the earlier ones.
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    Sci sci{sched, trace, "sci1", 0xB8, 16e6, intc, vec::sci1};
    Ram ram;
    Flash flash{sched, trace};
    BootRom rom{sched, trace, sci, ram, flash};
    std::vector<int> answers;
    std::vector<States> answer_times;
    double host_baud = 9600;
    int started = 0;
    std::uint32_t start_pc = 0;

    BootFixture()
    {
        trace.capture();
        // The answer is recorded as the host samples it at its own rate, so a board sending at the
        // wrong rate can show up as a wrong byte. host_baud is read at each call, so a test may
        // change it before its first send.
        sci.on_transmit = [this](std::uint8_t b, double baud) {
            Sampled s = sample_frame(b, baud, host_baud);
            answers.push_back(s.byte);
            answer_times.push_back(sched.now());
        };
        rom.on_start_program = [this](std::uint32_t pc) {
            ++started;
            start_pc = pc;
        };
        // 1600000 states are 0.1 s at 16 MHz, far more than a character time, so the gap before
        // the final answer shows whether an erase took place.
        rom.erase_states = 1600000;
        rom.start(16e6);
    }
    // Returns only when no event is pending, with the time at the last event handled. An event
    // that kept rescheduling itself would make this loop endless.
    void settle()
    {
        while (sched.next_time() != never)
            sched.advance_to(sched.next_time());
    }
    void send(std::uint8_t b)
    {
        // Ten bits at 9600 baud and 16 MHz take about 16667 states.
        sched.advance_to(sched.now() + bit_states(host_baud, 16e6, 10));
        sci.line_receive(b, host_baud);
        settle();
    }
    // With `synced` true the zeros and 0x55 are left out, for a boot ROM that already waits for
    // the size.
    void send_program(const std::vector<std::uint8_t>& program, bool synced = false)
    {
        if (!synced) {
            for (int i = 0; i < 3; ++i)
                send(0x00);
            send(0x55);
        }
        send(static_cast<std::uint8_t>(program.size() >> 8));
        send(static_cast<std::uint8_t>(program.size()));
        for (std::uint8_t b : program)
            send(b);
    }
};

// 7 and 256 have no common factor, so the values 1, 8, 15 and so on repeat only after 256 bytes,
// and a lost or shifted byte shows up.
std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return v;
}

TEST_F(BootFixture, FullExchangeStoresErasesAndStarts)
{
    // One programmed cell is enough to make the erase necessary.
    flash.cells()[0x1234] = 0x00;
    auto program = pattern(74);
    send_program(program);
    // Three zeros bring a single 0x00, and 0x55 brings 0xAA; 0x00 and 0x4A echo the size 74.
    std::vector<int> expected = {0x00, 0xAA, 0x00, 0x4A};
    expected.insert(expected.end(), program.begin(), program.end());
    expected.push_back(0xAA);
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(sci.peek(Sci::BRR), 51);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(start_pc, 0xFFF300u);
    for (std::size_t i = 0; i < program.size(); ++i)
        ASSERT_EQ(ram.read8(0xFFF300 + static_cast<std::uint32_t>(i)), program[i]);
    EXPECT_TRUE(flash.blank());
    // The erase took its time between the last echo and the final answer.
    std::size_t n = answer_times.size();
    EXPECT_GE(answer_times[n - 1] - answer_times[n - 2], 1600000u);
    // SCI1 as the boot program leaves it: 8N1, TE and RE on, no interrupts.
    EXPECT_EQ(sci.peek(Sci::SMR), 0x00);
    EXPECT_EQ(sci.peek(Sci::SCR), 0x30);
    EXPECT_TRUE(sci.peek(Sci::SSR) & ssr::TEND);
}

TEST_F(BootFixture, BlankFlashIsNotErasedAgain)
{
    send_program(pattern(4));
    std::size_t n = answer_times.size();
    // The limit leaves room for one character of about 16667 states, but not for an erase.
    EXPECT_LT(answer_times[n - 1] - answer_times[n - 2], 20000u);
    EXPECT_NE(trace.captured().find("no erase"), std::string::npos);
    EXPECT_EQ(started, 1);
}

struct RateCase {
    double host;
    double clock;
    int brr;
    friend std::ostream& operator<<(std::ostream& os, const RateCase& c)
    {
        return os << c.host << " baud at " << c.clock / 1e6 << " MHz";
    }
};
class BootRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(BootRates, NearestBrr)
{
    EXPECT_EQ(nearest_brr(GetParam().host, GetParam().clock), GetParam().brr);
}

// The expected value is clock / (32 * baud) - 1, rounded: 16e6 / 307200 - 1 = 51.08 gives 51. 300
// baud would need 1666, so it stops at 255, the largest value an 8-bit register holds.
INSTANTIATE_TEST_SUITE_P(Cases, BootRates,
                         ::testing::Values(RateCase{9600, 16e6, 51}, RateCase{4800, 16e6, 103},
                                           RateCase{2400, 16e6, 207}, RateCase{9600, 20e6, 64},
                                           RateCase{9600, 8e6, 25}, RateCase{300, 16e6, 255}),
                         [](const auto& info) {
                             // The clock is part of the name because 9600 baud occurs three times
                             // and test names must be unique.
                             return std::to_string(static_cast<int>(info.param.host)) + "baud_" +
                                    std::to_string(static_cast<int>(info.param.clock / 1e6)) + "MHz";
                         });

TEST_F(BootFixture, SynchronisesAtOtherBootRates)
{
    host_baud = 2400;
    send_program(pattern(2));
    EXPECT_EQ(sci.peek(Sci::BRR), 207);
    EXPECT_EQ(answers.front(), 0x00);
    EXPECT_EQ(answers.back(), 0xAA);
    EXPECT_EQ(started, 1);
}

struct SizeCase {
    std::uint16_t size;
    bool accepted;
    friend std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << "size " << c.size; }
};
// BootFixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class BootSizes : public BootFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BootSizes, SizeMustFitInRam)
{
    std::uint16_t size = GetParam().size;
    for (int i = 0; i < 2; ++i)
        send(0x00);
    send(0x55);
    send(static_cast<std::uint8_t>(size >> 8));
    send(static_cast<std::uint8_t>(size));
    // The high byte is echoed before the size is complete, so a refusal takes the place of the low
    // byte's echo: 3089 = 0x0C11 is answered by 0x0C, 0xFF.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[2], size >> 8);
    if (GetParam().accepted) {
        EXPECT_EQ(answers[3], size & 0xFF);
        EXPECT_EQ(rom.phase(), BootRom::Phase::program);
    } else {
        EXPECT_EQ(answers[3], 0xFF);
        EXPECT_EQ(rom.phase(), BootRom::Phase::sync);
        // A new host can start over.
        answers.clear();
        send_program(pattern(3));
        EXPECT_EQ(answers.front(), 0x00);
        EXPECT_EQ(answers.back(), 0xAA);
        EXPECT_EQ(started, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BootSizes,
                         ::testing::Values(SizeCase{1, true}, SizeCase{74, true}, SizeCase{3088, true},
                                           SizeCase{3089, false}, SizeCase{0, false}, SizeCase{0xFFFF, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.size) + (info.param.accepted ? "_fits" : "_refused");
                         });

// 0xFFF300 + 3088 - 1 = 0xFFFF0F, the last address a program may fill.
TEST_F(BootFixture, LargestProgramEndsAtTheEndOfRam)
{
    auto program = pattern(3088);
    send_program(program);
    EXPECT_EQ(ram.read8(0xFFFF0F), program.back());
    EXPECT_EQ(started, 1);
}

TEST_F(BootFixture, EraseFailureAnswersFfAndDoesNotStart)
{
    rom.erase_fails = true;
    // On a blank flash the erase would be skipped and the fault would never show.
    flash.cells()[0] = 0;
    send_program(pattern(5));
    EXPECT_EQ(answers.back(), 0xFF);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(rom.phase(), BootRom::Phase::sync);
    EXPECT_NE(trace.captured().find("erase failed"), std::string::npos);
}

TEST_F(BootFixture, StuckBitSurvivesTheErase)
{
    flash.set_stuck_zero(0x400, 0);
    // This cell proves that the erase ran; the stuck bit 0 alone leaves 0xFE at 0x400, and the
    // boot ROM still answers 0xAA.
    flash.cells()[0x10] = 0;
    send_program(pattern(5));
    EXPECT_EQ(answers.back(), 0xAA);
    EXPECT_EQ(flash.cells()[0x400], 0xFE);
    EXPECT_EQ(flash.cells()[0x10], 0xFF);
}

TEST_F(BootFixture, SilentBootProgramNeverAnswers)
{
    // The fixture's constructor has already started the boot ROM, so it is stopped and started
    // again with the fault set.
    rom.stop();
    rom.silent = true;
    rom.start(16e6);
    for (int i = 0; i < 64; ++i)
        send(0x00);
    send(0x55);
    EXPECT_TRUE(answers.empty());
}

TEST_F(BootFixture, ExtraZerosAndNoiseBeforeTheRequestAreSkipped)
{
    send(0x00);
    for (int i = 0; i < 63; ++i)
        send(0x00);
    // A byte that is neither 0x00 nor 0x55 gets no answer and does not undo the synchronisation,
    // so the 0x55 after it still brings 0xAA.
    send(0x31);
    send(0x55);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], 0x00);
    EXPECT_EQ(answers[1], 0xAA);
}

} // namespace
} // namespace board
