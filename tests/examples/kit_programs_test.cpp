// The C examples from their reset vector on the virtual board, in this
// process: what each sends on SCI1 and the status it ends with.
#include "kit_board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// 9600 baud: 16,667 states a character at 16 MHz.
constexpr std::uint64_t char_states = 16'667;

TEST(KitPrograms, HelloSendsItsLineAndEndsWithStatus0)
{
    kit_board k("hello");
    ASSERT_TRUE(k.run_program(20'000'000)); // half a second of waiting first
    EXPECT_EQ(text(k.to_host), "hello from C\r\n");
    EXPECT_EQ(k.board.cpu().er[0] & 0xFF, 0u);
}

// Both int sizes: the helpers and the library serve -mh and -mh -mint32.
TEST(KitPrograms, PrimesCountsAgreeWithEitherIntSize)
{
    for (const char* program : {"primes", "primes32"}) {
        kit_board k(program);
        ASSERT_TRUE(k.run_program(2'000'000'000)) << program;
        EXPECT_EQ(text(k.to_host), "2262 2262\r\n") << program;
        EXPECT_EQ(k.board.cpu().er[0] & 0xFF, 0u) << program;
    }
}

// The kit's ELF route (where the h8300-elf binutils are): the same programs,
// linked by h8300-elf-ld, run the same.
TEST(KitPrograms, ElfBuildsRunAsTheCoffOnesDo)
{
    if (!std::ifstream(c_examples_dir() + "/elf/hello.bin"))
        GTEST_SKIP() << "no ELF build of the C kit (needs the h8300-elf binutils)";
    kit_board hello("elf/hello");
    ASSERT_TRUE(hello.run_program(20'000'000));
    EXPECT_EQ(text(hello.to_host), "hello from C\r\n");
    for (const char* program : {"elf/primes", "elf/primes32"}) {
        kit_board k(program);
        ASSERT_TRUE(k.run_program(2'000'000'000)) << program;
        EXPECT_EQ(text(k.to_host), "2262 2262\r\n") << program;
        EXPECT_EQ(k.board.cpu().er[0] & 0xFF, 0u) << program;
    }
}

TEST(KitPrograms, EchoAnswersEachByteFromItsReceiveInterrupt)
{
    kit_board k("echo");
    k.run_program(50'000); // set up, then asleep
    EXPECT_EQ(k.board.cpu().state(), h8::CpuState::sleeping);
    EXPECT_EQ(k.exit_seen_at, 0u) << "echo ended early";
    std::string sent = "Hi\x00\xFF\r\n";
    sent += std::string(1, '\0');
    k.board.sci1_end().send(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size(), 9600);
    k.run_for(20 * char_states);
    EXPECT_EQ(text(k.to_host), sent);
    EXPECT_EQ(k.exit_seen_at, 0u);
    const std::uint8_t eot = 0x04;
    k.board.sci1_end().send(&eot, 1, 9600);
    k.run_for(5 * char_states);
    EXPECT_NE(k.exit_seen_at, 0u) << "Control-D did not end echo";
    EXPECT_EQ(text(k.to_host), sent + "\x04");
    EXPECT_EQ(k.board.cpu().er[0] & 0xFF, 0u);
}

} // namespace
