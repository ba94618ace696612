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

TEST(BoardRun, PollingLoopThatWritesRamIsNotSkipped)
{
    // The count next to the code (written through the bus) and in a block
    // without code (the CPU's direct write window).
    for (const char* program : {"count_polls", "count_polls_far"}) {
        SCOPED_TRACE(program);
        BoardRig rig;
        ASSERT_EQ(rig.boot(load_test_program(program)), 0xAA);
        // Each pass stores its count in RAM; a skipped pass would leave the
        // count behind the time that went by.
        States started = rig.board->now();
        rig.board->run(started + 1'000'000);
        rig.send({0x00});
        ASSERT_TRUE(rig.await(2));
        unsigned passes = rig.got[0] << 8 | rig.got[1];
        // A pass takes about 180 states; 250 leaves room for the timing model.
        EXPECT_GT(passes, (rig.board->now() - started) / 250) << passes;
        EXPECT_EQ(rig.board->skipped_states(), 0u);
    }
}

TEST(BoardRun, ClockNeverGoesBackInShortRunsOfALoopThatTouchesNothing)
{
    // The server in real time runs the board to the wall clock's time in
    // short steps; the CPU ends each a little past the limit.
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("spin")), 0xAA);
    rig.send(std::vector<std::uint8_t>(64, 0x55)); // on their way while it loops
    for (int i = 0; i < 5000; ++i) {
        States before = rig.board->now();
        rig.board->run(before + 1 + i % 7);
        ASSERT_GE(rig.board->now(), before) << "step " << i;
    }
    EXPECT_GT(rig.board->now(), 0u);
}

TEST(BoardRun, HostBytesStartWhenTheHostWroteThem)
{
    // A board that has run ahead of the host's clock still takes the bytes
    // from when they were written: each one character time after the last.
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    rig.board->run(rig.board->now() + 5000);
    States written = rig.board->now() - 3000;
    std::uint8_t bytes[3] = {'a', 'b', 'c'};
    rig.board->sci1_end().send(bytes, 3, 9600, written);
    const States char_time = 16667; // 10 bits at 9600 baud, 16 MHz
    EXPECT_EQ(rig.board->scheduler().next_time(), written + char_time);
    EXPECT_EQ(rig.board->sci1_end().busy_until(), written + 3 * char_time);
    EXPECT_EQ(rig.board->sci1_end().backlog(), 3u);
    ASSERT_TRUE(rig.await(3));
    EXPECT_EQ(rig.got, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(rig.board->sci1_end().backlog(), 0u);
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

TEST(BoardRun, ReceiveInterruptWakesTheSleepingCpu)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("irq_echo")), 0xAA);
    // Vector 57 (RXI1) -> 0xFFF302, the handler of irq_echo, as a flashed
    // application would hold it.
    const std::uint8_t entry[4] = {0x00, 0xFF, 0xF3, 0x02};
    for (int i = 0; i < 4; ++i)
        rig.board->bus().poke(57 * 4 + i, entry[i]);
    EXPECT_EQ(rig.board->run(rig.board->now() + 1'000'000'000), Board::Run::idle);
    rig.send({'o', 'k'});
    ASSERT_TRUE(rig.await(2));
    EXPECT_EQ(rig.got, (std::vector<std::uint8_t>{'o', 'k'}));
    EXPECT_NE(rig.trace.captured().find("interrupt, vector 57"), std::string::npos);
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
        boot_bytes = probe.board->sci1_end().bytes_arrived();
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

TEST(BoardRun, LineNoiseCorruptsSomeBytes)
{
    BoardRig rig;
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    rig.board->faults().noise = 0.01; // from here on
    std::size_t wrong = 0, lost = 0;
    for (int i = 0; i < 300; ++i) {
        rig.got.clear();
        rig.send({0x5A});
        if (!rig.await(1, 100'000)) {
            ++lost;
            // The echo program does not clear receive errors; do it here.
            rig.board->sci1().write_reg(Sci::SSR, rig.board->sci1().read_reg(Sci::SSR) & ~ssr::errors);
        } else {
            wrong += rig.got[0] != 0x5A;
        }
    }
    EXPECT_GT(wrong, 0u);
    EXPECT_GT(lost, 0u);
    EXPECT_LT(wrong + lost, 200u);
    EXPECT_NE(rig.trace.captured().find("line noise: 0x5a"), std::string::npos);
}

TEST(BoardRun, PowerFailsAfterTheGivenTime)
{
    BoardConfig config;
    config.faults.power_after = 30'000'000;
    BoardRig rig(config);
    ASSERT_EQ(rig.boot(load_test_program("echo")), 0xAA);
    rig.board->run(40'000'000);
    EXPECT_FALSE(rig.board->powered());
    rig.send({'a'});
    EXPECT_FALSE(rig.await(1, 1'000'000));
    rig.board->power_on(); // the next host
    EXPECT_EQ(rig.boot(load_test_program("echo")), 0xAA);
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

#ifdef TARGET_BIN_DIR
namespace board {
namespace {

std::vector<std::uint8_t> target_binary(const char* name)
{
    std::ifstream in(std::string(TARGET_BIN_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The project's write-program and writer firmware on the board, driven with
// the host's frames at the host's rates.
struct FirmwareRig : BoardRig {
    explicit FirmwareRig(BoardConfig config = {}) : BoardRig(config) {}
    bool start()
    {
        if (boot(target_binary("write_program")) != 0xAA)
            return false;
        set_rate(38400);
        auto fw = target_binary("writer_firmware");
        std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(fw.size() >> 8),
                                           static_cast<std::uint8_t>(fw.size())};
        frame.insert(frame.end(), fw.begin(), fw.end());
        send(frame);
        await(1, 20'000'000); // nothing comes back; let the bytes arrive
        return got.empty();
    }
    int command(std::vector<std::uint8_t> bytes, std::size_t answers = 1)
    {
        got.clear();
        send(bytes);
        if (!await(answers, 400'000'000))
            return -1;
        return got.back();
    }
};

std::vector<std::uint8_t> block_pattern()
{
    std::vector<std::uint8_t> data(512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i % 7 == 3 ? 0xFF : i * 5 + 1);
    return data;
}

TEST(BoardFirmware, WriteProgramAndFirmwareProgramAndReadABlock)
{
    FirmwareRig rig;
    rig.board->flash().cells()[0x4000] = 0x00; // so that the boot ROM erases
    ASSERT_TRUE(rig.start()) << rig.trace.captured().substr(0, 4000);
    EXPECT_EQ(rig.command({'e'}), 0x06);
    auto data = block_pattern();
    std::vector<std::uint8_t> w = {'w', 0x00, 0x02, 0x00};
    w.insert(w.end(), data.begin(), data.end());
    EXPECT_EQ(rig.command(w), 0x06);
    std::vector<std::uint8_t> in_flash(rig.board->flash().cells().begin() + 0x200,
                                       rig.board->flash().cells().begin() + 0x400);
    EXPECT_EQ(in_flash, data);
    rig.command({'r', 0x00, 0x02, 0x00}, 512);
    EXPECT_EQ(rig.got, data);
    EXPECT_EQ(rig.command({'e'}), 0x15);
    EXPECT_EQ(rig.board->flash().misuse_count(), 0);
    EXPECT_EQ(rig.trace.captured().find("ORER"), std::string::npos);
}

TEST(BoardFirmware, CellThatNeverProgramsGivesNak)
{
    BoardConfig config;
    config.faults.cell_never.push_back(0x205);
    FirmwareRig rig(config);
    ASSERT_TRUE(rig.start());
    std::vector<std::uint8_t> w = {'w', 0x00, 0x02, 0x00};
    std::vector<std::uint8_t> data(512, 0x00);
    w.insert(w.end(), data.begin(), data.end());
    EXPECT_EQ(rig.command(w), 0x15);
    EXPECT_EQ(rig.board->flash().cells()[0x204], 0x00);
    EXPECT_EQ(rig.board->flash().cells()[0x205], 0xFF);
    EXPECT_EQ(rig.board->flash().cells()[0x206], 0xFF); // not programmed after the failure
    // Six pulses were given to the failing cell.
    std::size_t pulses = 0;
    for (std::size_t at = 0; (at = rig.trace.captured().find("pulse 0x000205", at)) != std::string::npos; ++at)
        ++pulses;
    EXPECT_EQ(pulses, 6u);
}

} // namespace
} // namespace board
#endif
