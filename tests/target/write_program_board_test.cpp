// The write-program on the virtual board: rate, relocation, receive loop and
// the jump to what it received.
#include "target_board.h"
#include "target_payload.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::uint32_t copy_address = load_address - 100;

struct rate_case {
    std::uint8_t boot_brr, raised_brr;
};

class WriteProgramRate : public ::testing::TestWithParam<rate_case> {};

// BRR1 / 4: 51 (9600 baud at 16 MHz) gives 12 (38400), 50 gives 12 too.
TEST_P(WriteProgramRate, RaisesTheRateRelocatesAndWaitsInTheCopy)
{
    target_board t;
    t.start_write_program(GetParam().boot_brr);
    ASSERT_TRUE(t.run_until([&] { return !t.marks("loader_get_byte@copy").empty(); }, 100000));
    EXPECT_TRUE(t.marks("loader_get_byte").empty()); // the first copy no longer runs
    EXPECT_EQ(t.board.sci1().peek(board::Sci::BRR), GetParam().raised_brr);
    EXPECT_EQ(t.board.sci1().peek(board::Sci::SCR), 0x30);
    for (std::uint32_t i = 0; i < 74; ++i)
        ASSERT_EQ(t.board.bus().peek(copy_address + i), write_program.bytes[i]) << "copy byte " << i;
    // One return address on the stack, in the 4 bytes below 0xFFF300.
    EXPECT_EQ(t.mark_registers("loader_get_byte@copy").front()[7], load_address - 4);
}

INSTANTIATE_TEST_SUITE_P(Brr, WriteProgramRate,
                         ::testing::Values(rate_case{51, 12}, rate_case{50, 12}, rate_case{25, 6}));

// A count of 1 stores one byte at 0xFFF300 and leaves the rest of the first
// copy as it was; a count of 0x0216 (534) overwrites all of it and stores the
// last byte at 0xFFF515. Either way the jump to 0xFFF300 follows with the
// stack pointer still at 0xFFF300.
class WriteProgramCount : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(WriteProgramCount, StoresThatManyBytesAndJumps)
{
    const std::uint16_t count = GetParam();
    target_board t;
    t.start_write_program(51);
    ASSERT_TRUE(t.run_until([&] { return !t.marks("receive@copy").empty(); }, 100000));
    std::vector<std::uint8_t> program(count);
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<std::uint8_t>(0x5A + i * 3);
    std::vector<std::uint8_t> stream(2 + program.size());
    stream[0] = static_cast<std::uint8_t>(count >> 8);
    stream[1] = static_cast<std::uint8_t>(count);
    std::copy(program.begin(), program.end(), stream.begin() + 2);
    t.send(stream);
    ASSERT_TRUE(t.run_until([&] { return t.marks("write_program_start").size() == 2; },
                            (count + 10) * 5000));
    for (std::uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(t.board.bus().peek(load_address + i), program[i]) << "byte " << i;
    for (std::uint32_t i = count; i < 74; ++i)
        EXPECT_EQ(t.board.bus().peek(load_address + i), write_program.bytes[i]);
    const auto &regs = t.mark_registers("write_program_start").back();
    EXPECT_EQ(regs[7], load_address);
    EXPECT_EQ(regs[3], load_address);
    EXPECT_EQ(regs[2], load_address + count); // one past the last byte stored
}

INSTANTIATE_TEST_SUITE_P(Count, WriteProgramCount, ::testing::Values(1, 74, 534));

// Started by the boot ROM after tarn's boot phase: the firmware (count, high
// byte first) lands at 0xFFF300 and runs; the first command, sent right
// after the last firmware byte, is served.
TEST(WriteProgram, BootRomStartsItAndTheFirmwareTakesTheFirstCommandAtOnce)
{
    target_board t;
    ASSERT_TRUE(t.boot({'e'})) << t.failure;
    const auto answer = t.receive(1, 20'000'000);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], ACK);
    for (std::int32_t i = 0; i < writer_firmware.length; ++i)
        ASSERT_EQ(t.board.bus().peek(load_address + i), writer_firmware.bytes[i]) << "byte " << i;
    EXPECT_EQ(t.board.sci1().peek(board::Sci::BRR), 12);
    for (const auto &e : t.events("sci1"))
        EXPECT_EQ(e.text.find("ORER"), std::string::npos) << e.text;
}

} // namespace
