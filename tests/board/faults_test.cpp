/*
 * Checks parse_fault, which turns the text of one fault option into fields of a Faults record. The
 * first test feeds good texts into a single record and reads the fields back. The second gives
 * each bad text a fresh record and expects a refusal whose message quotes that text.
 */
#include "faults.h"

#include <gtest/gtest.h>

namespace board {
namespace {

TEST(Faults, ParsesEveryKind)
{
    // One record takes all the texts in turn, so a later fault must leave earlier ones in place:
    // the two drop texts end up as the list 5, 7.
    Faults f;
    std::string err;
    for (const char* s : {"boot-silent", "erase-fail", "cell=0x100:never", "cell=256:pulses=3",
                          "stuck=0x1FFFF:7", "noise=1e-4", "seed=9", "drop=5", "drop=7",
                          "power-after=16000000", "power-at-command=3"})
        EXPECT_TRUE(parse_fault(s, f, err)) << s << ": " << err;
    EXPECT_TRUE(f.boot_silent);
    EXPECT_TRUE(f.erase_fails);
    ASSERT_EQ(f.cell_never.size(), 1u);
    EXPECT_EQ(f.cell_never[0], 0x100u);
    ASSERT_EQ(f.cell_pulses.size(), 1u);
    EXPECT_EQ(f.cell_pulses[0], (std::pair<std::uint32_t, int>{256, 3}));
    EXPECT_EQ(f.stuck[0], (std::pair<std::uint32_t, int>{0x1FFFF, 7}));
    EXPECT_DOUBLE_EQ(f.noise, 1e-4);
    EXPECT_EQ(f.seed, 9u);
    EXPECT_EQ(f.drop, (std::vector<std::uint64_t>{5, 7}));
    EXPECT_EQ(f.power_after, 16000000u);
    EXPECT_EQ(f.power_at_command, 3u);
}

TEST(Faults, RefusesBadValues)
{
    // 0x20000 is one past the last flash address, 0x1FFFF.
    for (const char* s : {"", "boot-silent=1", "cell=0x20000:never", "cell=0x10", "cell=0x10:pulses=0",
                          "cell=0x10:sometimes", "stuck=0x10:8", "noise=2", "noise=x", "drop=0",
                          "drop=-1", "power-after=", "bogus",
                          // signs, blanks and overflow are not numbers
                          "drop= -1", "power-after= -1", "seed= -1", "seed=+5", "seed= 5", "drop=5 ",
                          "power-after=18446744073709551616", "noise= 0.1", "noise=-0", "seed=0x"}) {
        Faults f;
        std::string err;
        EXPECT_FALSE(parse_fault(s, f, err)) << s;
        EXPECT_NE(err.find(s), std::string::npos);
    }
}

} // namespace
} // namespace board
