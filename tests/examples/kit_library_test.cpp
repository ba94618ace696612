// The C kit's library on the virtual board: the start-up file (data copied,
// .bss cleared, main's value as the exit status, the catch-all for
// interrupts without a handler), memcpy, memset, memcmp, strlen, and
// putchar/puts on SCI1.
#include "kit_board.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint32_t buf = 0xFFF000; // free RAM, away from the image's data and the stack

std::vector<std::uint8_t> bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

std::int32_t as_int(std::uint32_t v) { return static_cast<std::int32_t>(v); }

TEST(KitStartup, MainFindsItsDataAndClearedBssAndItsValueIsTheExitStatus)
{
    kit_board k("kit_calls");
    ASSERT_TRUE(k.run_program(1'000'000));
    EXPECT_EQ(k.board.cpu().er[0] & 0xFF, 0u) << "main's checks failed with " << (k.board.cpu().er[0] & 0xFF);
    EXPECT_EQ(k.board.cpu().ccr & 0xC0, 0xC0) << "interrupts not masked at the end";
    EXPECT_EQ(k.board.cpu().state(), h8::CpuState::sleeping);
}

TEST(KitStartup, AnInterruptWithoutHandlerEndsWithStatus255)
{
    kit_board k("kit_calls");
    kit_call r = k.call("_trap_without_handler", 0);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.er0 & 0xFF, 0xFFu);
}

TEST(KitLibrary, Memcpy)
{
    kit_board k("kit_calls");
    k.poke(buf, std::vector<std::uint8_t>(32, 0xEE));
    k.poke(buf + 64, bytes("0123456789"));
    kit_call r = k.call("_memcpy", buf + 1, buf + 64, 10);
    EXPECT_EQ(r.er0, buf + 1);
    auto got = k.peek(buf, 12);
    EXPECT_EQ(got, bytes("\xEE" "0123456789" "\xEE"));
    r = k.call("_memcpy", buf, buf + 64, 0);
    EXPECT_EQ(r.er0, buf);
    EXPECT_EQ(k.peek(buf, 1)[0], 0xEE);
}

TEST(KitLibrary, MemsetTakesTheLowByteOfItsIntArgument)
{
    kit_board k("kit_calls");
    k.poke(buf, std::vector<std::uint8_t>(8, 0x11));
    kit_call r = k.call("_memset", buf + 2, 0x1FF, 4); // -mint32 passes the whole int
    EXPECT_EQ(r.er0, buf + 2);
    EXPECT_EQ(k.peek(buf, 8), (std::vector<std::uint8_t>{0x11, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x11}));
    k.call("_memset", buf, 0, 0);
    EXPECT_EQ(k.peek(buf, 1)[0], 0x11);
}

TEST(KitLibrary, MemcmpComparesUnsignedBytesAndReturnsAnIntOfEitherSize)
{
    kit_board k("kit_calls");
    struct { std::string a, b; std::uint32_t n; int sign; } cases[] = {
        {"abcd", "abcd", 4, 0},
        {"abcX", "abcY", 3, 0},  // the difference lies beyond n
        {"abcX", "abcY", 4, -1},
        {"\x80", "\x01", 1, 1},  // 0x80 is above 0x01 as unsigned char
        {"\x01", "\x80", 1, -1},
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        k.poke(buf, bytes(c.a + '\0'));
        k.poke(buf + 32, bytes(c.b + '\0'));
        std::int32_t v = as_int(k.call("_memcmp", buf, buf + 32, c.n).er0);
        int sign = v < 0 ? -1 : v > 0;
        EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b << ": " << v;
    }
    k.poke(buf, {0xFF});
    k.poke(buf + 32, {0x00});
    EXPECT_EQ(as_int(k.call("_memcmp", buf, buf + 32, 1).er0), 255);
    EXPECT_EQ(as_int(k.call("_memcmp", buf + 32, buf, 1).er0), -255); // sign-extended to 32 bits
}

TEST(KitLibrary, Strlen)
{
    kit_board k("kit_calls");
    for (std::size_t n : {0u, 1u, 3u, 300u}) {
        k.poke(buf, bytes(std::string(n, 'x') + '\0'));
        EXPECT_EQ(k.call("_strlen", buf).er0, n);
    }
}

TEST(KitLibrary, PutsSendsTheLineWithCrLfOnSci1)
{
    kit_board k("kit_calls");
    ASSERT_TRUE(k.call("_sci1_init", 51).returned); // 9600 baud at 16 MHz
    EXPECT_EQ(k.board.bus().peek(0xFFFFB9), 51);
    k.poke(buf, bytes(std::string("line") + '\0'));
    EXPECT_EQ(k.call("_puts", buf).er0, 0u);
    kit_call r = k.call("_putchar", 0x1A5); // (unsigned char) of the int
    EXPECT_EQ(r.er0, 0xA5u);
    k.run_for(20'000); // the last character on the line
    EXPECT_EQ(k.to_host, bytes("line\r\n\xA5"));
}

TEST(KitLibrary, PutDecimalSendsEveryDigit)
{
    kit_board k("kit_calls");
    ASSERT_TRUE(k.call("_sci1_init", 51).returned); // 9600 baud, the rate the rig listens at
    std::string expected;
    // Both halves of the two-step division, and a quotient high word of 0.
    for (std::uint32_t n : {0u, 7u, 10u, 65535u, 65536u, 655359u, 655360u, 1000000007u, 4294967295u}) {
        kit_call r = k.call("_put_decimal", n);
        ASSERT_TRUE(r.returned) << n;
        for (int i = 4; i < 7; ++i) // gcc keeps values in ER4-ER6 across a call
            EXPECT_EQ(r.er[i], 0x0BAD0000u + i) << n;
        EXPECT_EQ(r.er[7], 0xFFFF10u) << n; // returned with the stack as it was
        expected += std::to_string(n) + ' ';
        ASSERT_TRUE(k.call("_putchar", ' ').returned);
    }
    k.run_for(20'000);
    EXPECT_EQ(k.to_host, bytes(expected));
}

} // namespace
