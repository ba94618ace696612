// The whole board with real H8/300H code, assembled by the cross binutils.
#include "board_rig.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace board {
namespace {

TEST(BoardRun, EchoProgramAnswersEveryByte)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    EXPECT_TRUE(rig.board->program_running());
    std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', 0x00, 0xFF};
    rig.send(text);
    ASSERT_TRUE(rig.await(text.size()));
    EXPECT_EQ(rig.got, text);
    EXPECT_EQ(rig.board->sci1().peek(Sci::BRR), 51);
}

TEST(BoardRun, PollingLoopIsSkippedExactly)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    // Nothing to receive: the board is idle at once, without running on.
    States before = rig.board->now();
    EXPECT_EQ(rig.board->run(before + 1'000'000'000), Board::Run::idle);
    EXPECT_LT(rig.board->now() - before, 1'000'000u);
    // A byte sent now arrives one character time later; the loop passes in
    // between are skipped, and the echo still leaves one character later.
    rig.send({0x41});
    ASSERT_TRUE(rig.await(1));
    EXPECT_GT(rig.board->skipped_states(), 0u);
    EXPECT_EQ(rig.got[0], 0x41);
}

TEST(BoardRun, SwapCaseProgramRunsAtFourTimesTheBootRate)
{
    BoardRig rig;
    auto program = load_test_program("swapcase74");
    ASSERT_EQ(program.size(), 74u);
    ASSERT_EQ(rig.boot(program), 0xAA);
    rig.set_rate(38400);
    rig.send({'a', 'B', 'c'});
    ASSERT_TRUE(rig.await(3));
    EXPECT_EQ(rig.got, (std::vector<std::uint8_t>{'A', 'b', 'C'}));
    EXPECT_EQ(rig.board->sci1().peek(Sci::BRR), 12);
}

TEST(BoardRun, WrongHostRateGivesFramingErrorAndNoAnswer)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("swapcase74")), 0xAA);
    rig.send({'a'}); // still at 9600, the program listens at 38400
    rig.await(1, 5'000'000);
    EXPECT_TRUE(rig.got.empty());
    EXPECT_TRUE(rig.board->sci1().peek(Sci::SSR) & ssr::FER);
    EXPECT_NE(rig.trace.captured().find("FER"), std::string::npos);
}

TEST(BoardRun, WatchdogOverflowResetsIntoBootMode)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("watchdog")), 0xAA);
    States started = rig.board->now();
    rig.board->run(started + 2'000'000);
    EXPECT_FALSE(rig.board->program_running());
    EXPECT_NE(rig.trace.captured().find("reset: watchdog overflow; boot mode"), std::string::npos);
    EXPECT_EQ(rig.board->watchdog().read8(0xFFFFAB) & 0x80, 0x80); // WRST
    // The boot ROM answers a new host again.
    EXPECT_EQ(rig.boot(load_test_program("echo")), 0xAA);
}

TEST(BoardRun, ProgramPulseOfTheFirmwareLengthProgramsTheCell)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("program_byte")), 0xAA);
    ASSERT_TRUE(rig.await(1));
    EXPECT_EQ(rig.got[0], 0x5A);
    EXPECT_EQ(rig.board->flash().cells()[0x100], 0x5A);
    EXPECT_EQ(rig.board->flash().misuse_count(), 0) << rig.trace.captured();
    // The pulse is measured from the write that sets P to the one that clears it.
    auto at = rig.trace.captured().find("flash pulse 0x000100 ");
    ASSERT_NE(at, std::string::npos);
    unsigned long length = 0;
    std::sscanf(rig.trace.captured().c_str() + at + 21, "%lu", &length);
    EXPECT_GE(length, 246u);
    EXPECT_LT(length, 300u);
}

TEST(BoardRun, CellThatNeverProgramsFailsTheVerify)
{
    BoardConfig config;
    config.faults.cell_never.push_back(0x100);
    BoardRig rig(config);
    ASSERT_EQ(rig.boot(load_test_program("program_byte")), 0xAA);
    ASSERT_TRUE(rig.await(1));
    EXPECT_EQ(rig.got[0], 0xFF);
}

TEST(BoardRun, SilentBootRomNeverAnswers)
{
    BoardConfig config;
    config.faults.boot_silent = true;
    BoardRig rig(config);
    rig.send(std::vector<std::uint8_t>(256, 0x00));
    EXPECT_FALSE(rig.await(1));
}

TEST(BoardRun, DroppedByteIsLost)
{
    // The simulation is deterministic: a first run counts the host bytes of
    // the boot exchange, a second drops the second byte after them.
    std::uint64_t boot_bytes = 0;
    {
        BoardRig probe;
        ASSERT_EQ(probe.boot(load_test_program("echo")), 0xAA);
        boot_bytes = probe.board->host_bytes();
    }
    BoardConfig config;
    config.faults.drop.push_back(boot_bytes + 2);
    BoardRig rig(config);
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    rig.send({'a', 'b', 'c'});
    rig.await(3, 2'000'000);
    EXPECT_EQ(rig.got, (std::vector<std::uint8_t>{'a', 'c'}));
    EXPECT_NE(rig.trace.captured().find("dropped (fault)"), std::string::npos);
}

TEST(BoardRun, PowerLossAtTheKthCommand)
{
    BoardConfig config;
    config.faults.power_at_command = 2;
    BoardRig rig(config);
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    // The tracker takes the first two bytes as the firmware's length (0x0000
    // gives no firmware bytes), then commands.
    rig.send({0x00, 0x00});
    rig.await(2);
    rig.got.clear();
    rig.send({'e'});
    ASSERT_TRUE(rig.await(1));
    EXPECT_TRUE(rig.board->powered());
    rig.send({'e'});
    rig.await(2, 1'000'000);
    EXPECT_FALSE(rig.board->powered());
    EXPECT_NE(rig.trace.captured().find("power off: fault power-at-command"), std::string::npos);
}

} // namespace
} // namespace board
