/*
 * Runs parse_number over a table of texts, each with whether it must be accepted and, if so, the
 * number expected.
 */
#include "numbers.h"

#include <gtest/gtest.h>

namespace board {
namespace {

struct number_case {
    const char* text;
    bool ok;
    std::uint64_t value;
};

// gtest finds this by argument-dependent lookup, so it must share number_case's namespace.
void PrintTo(const number_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseNumber : public testing::TestWithParam<number_case> {};

TEST_P(ParseNumber, DecimalOrHexOnly)
{
    // 12345 is no row's value, so a parse that succeeds without storing a result fails; after a
    // refusal v is not checked.
    std::uint64_t v = 12345;
    EXPECT_EQ(parse_number(GetParam().text, v), GetParam().ok) << GetParam().text;
    if (GetParam().ok) {
        EXPECT_EQ(v, GetParam().value) << GetParam().text;
    }
}

// The largest value accepted is 2^64 - 1; one more must be refused, not wrapped to 0.
INSTANTIATE_TEST_SUITE_P(Table, ParseNumber, testing::Values(
    number_case{"0", true, 0}, number_case{"246", true, 246},
    // a leading zero is still decimal, never octal
    number_case{"0246", true, 246}, number_case{"010", true, 10}, number_case{"08", true, 8},
    number_case{"0x1F", true, 0x1F}, number_case{"0XfF", true, 0xFF}, number_case{"0x0010", true, 16},
    number_case{"18446744073709551615", true, 18446744073709551615ull},
    number_case{"18446744073709551616", false, 0}, number_case{"0x", false, 0},
    number_case{"0x-1", false, 0}, number_case{"0x 1", false, 0}, number_case{"1a", false, 0},
    number_case{"0b1", false, 0}, number_case{"", false, 0}, number_case{"-1", false, 0},
    number_case{" 1", false, 0}, number_case{"1 ", false, 0}, number_case{"+1", false, 0}));

} // namespace
} // namespace board
