// The C kit's integer helpers (the routines h8300-hms-gcc -mh calls for
// 32-bit multiplication, division and remainder), run on the virtual board:
// tables of edge cases with literal results, quotients by every power of
// two, and a sweep of operands that reaches each path of the division
// against the host's arithmetic. Every call must keep ER4..ER6 (GCC's
// callee-saved registers; ER0 holds the result, ER1..ER3 may change) and
// return with the stack as it was.
#include "kit_board.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr std::int32_t INT32_MIN_ = INT32_MIN;

class KitHelpers : public ::testing::Test {
protected:
    static kit_board& kit()
    {
        static kit_board k("kit_calls");
        return k;
    }
    // Calls `name`(a, b) and checks the registers it must keep.
    std::uint32_t call(const char* name, std::uint32_t a, std::uint32_t b)
    {
        kit_call r = kit().call(name, a, b);
        EXPECT_TRUE(r.returned) << name << "(" << a << ", " << b << ") did not return";
        for (int i = 4; i < 7; ++i)
            EXPECT_EQ(r.er[i], 0x0BAD0000u + static_cast<std::uint32_t>(i)) << name << " changed ER" << i;
        EXPECT_EQ(r.er[7], 0xFFFF10u) << name << " left the stack moved";
        return r.er0;
    }
};

// The host's view of the kit's convention: n / 0 = -1, n % 0 = n;
// INT32_MIN / -1 wraps to INT32_MIN with remainder 0.
std::uint32_t udiv(std::uint32_t n, std::uint32_t d) { return d ? n / d : 0xFFFFFFFFu; }
std::uint32_t umod(std::uint32_t n, std::uint32_t d) { return d ? n % d : n; }
std::int32_t sdiv(std::int32_t n, std::int32_t d)
{
    if (d == 0)
        return -1;
    if (n == INT32_MIN && d == -1)
        return INT32_MIN;
    return n / d;
}
std::int32_t smod(std::int32_t n, std::int32_t d)
{
    if (d == 0)
        return n;
    if (n == INT32_MIN && d == -1)
        return 0;
    return n % d;
}
std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }

TEST_F(KitHelpers, MultiplyTable)
{
    struct { std::uint32_t a, b, product; } cases[] = {
        {0x00000000, 0x12345678, 0x00000000},
        {0x00000001, 0x12345678, 0x12345678},
        {0xFFFFFFFF, 0x12345678, 0xEDCBA988},
        {0x0000FFFF, 0x0000FFFF, 0xFFFE0001},
        {0x00010000, 0x00010000, 0x00000000},
        {0x12345678, 0x9ABCDEF0, 0x242D2080},
        {0x80000000, 0xFFFFFFFF, 0x80000000},
        {0x7FFFFFFF, 0x00000002, 0xFFFFFFFE},
        {0xFFFFFFFD, 0x00000007, 0xFFFFFFEB},
        {0x00010001, 0x0000FFFF, 0xFFFFFFFF},
        {0xFFFFFFFF, 0xFFFFFFFF, 0x00000001},
        {0x00008000, 0x00020000, 0x00000000},
    };
    for (auto c : cases) {
        EXPECT_EQ(call("___mulsi3", c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(call("___mulsi3", c.b, c.a), c.product) << std::hex << c.b << " * " << c.a;
    }
}

TEST_F(KitHelpers, UnsignedDivisionTable)
{
    struct { std::uint32_t n, d, q, r; } cases[] = {
        {0x00000000, 0x00000001, 0x00000000, 0x00000000},
        {0x00000001, 0x00000001, 0x00000001, 0x00000000},
        {0xFFFFFFFF, 0x00000001, 0xFFFFFFFF, 0x00000000},
        {0xFFFFFFFF, 0xFFFFFFFF, 0x00000001, 0x00000000},
        {0xFFFFFFFE, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFE},
        {0xFFFFFFFF, 0x00000002, 0x7FFFFFFF, 0x00000001},
        {0x80000000, 0x00000010, 0x08000000, 0x00000000},
        {0x12345678, 0x00000100, 0x00123456, 0x00000078},
        {0x00000064, 0x00000007, 0x0000000E, 0x00000002}, // one DIVXU
        {0x00000007, 0x00000064, 0x00000000, 0x00000007},
        {0xFFFFFFFF, 0x00000007, 0x24924924, 0x00000003}, // two DIVXU
        {0x12345678, 0x0000FFFF, 0x00001234, 0x000068AC},
        {0xFFFFFFFF, 0x0000FFFF, 0x00010001, 0x00000000},
        {0xFFFFFFFF, 0x00010000, 0x0000FFFF, 0x0000FFFF}, // shift and subtract
        {0xFFFFFFFF, 0x00010001, 0x0000FFFF, 0x00000000},
        {0x12345678, 0x00012345, 0x00001000, 0x00000678},
        {0x80000000, 0x80000000, 0x00000001, 0x00000000},
        {0xFFFFFFFF, 0x80000000, 0x00000001, 0x7FFFFFFF}, // remainder passes 2^31
        {0x7FFFFFFF, 0x80000000, 0x00000000, 0x7FFFFFFF},
        {0xFFFF0000, 0x0000FFFF, 0x00010000, 0x00000000},
        {0x00000005, 0x00000000, 0xFFFFFFFF, 0x00000005}, // division by zero
        {0x00000000, 0x00000000, 0xFFFFFFFF, 0x00000000},
        {0xFFFFFFFF, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (auto c : cases) {
        EXPECT_EQ(call("___udivsi3", c.n, c.d), c.q) << std::hex << c.n << " / " << c.d;
        EXPECT_EQ(call("___umodsi3", c.n, c.d), c.r) << std::hex << c.n << " % " << c.d;
    }
}

TEST_F(KitHelpers, SignedDivisionTable)
{
    struct { std::int32_t n, d, q, r; } cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -3, -1},
        {7, -2, -3, 1},
        {-7, -2, 3, -1},
        {INT32_MIN_, -1, INT32_MIN_, 0},
        {INT32_MIN_, 1, INT32_MIN_, 0},
        {INT32_MIN_, 2, -1073741824, 0},
        {INT32_MIN_, INT32_MIN_, 1, 0},
        {2147483647, INT32_MIN_, 0, 2147483647},
        {INT32_MIN_, 2147483647, -1, -1},
        {2147483647, -1, -2147483647, 0},
        {-1, 65536, 0, -1},
        {-65536, 256, -256, 0},
        {-1, 1, -1, 0},
        {0, -1, 0, 0},
        {-9, 4, -2, -1},
        {-8, 4, -2, 0},
        {-2147483647, 65536, -32767, -65535},
        {-1000000, 3, -333333, -1},
        {1000000, -65537, -15, 16945},
        {5, 0, -1, 5}, // division by zero
        {-5, 0, -1, -5},
        {INT32_MIN_, 0, -1, INT32_MIN_},
    };
    for (auto c : cases) {
        EXPECT_EQ(call("___divsi3", u(c.n), u(c.d)), u(c.q)) << c.n << " / " << c.d;
        EXPECT_EQ(call("___modsi3", u(c.n), u(c.d)), u(c.r)) << c.n << " % " << c.d;
    }
}

// Quotients by 2^k are shifts for unsigned operands; signed ones round
// toward zero, not down as an arithmetic shift would.
TEST_F(KitHelpers, DivisionByPowersOfTwo)
{
    const std::uint32_t n = 0xFEDCBA98;
    const std::int32_t m = -0x12345679;
    for (int k = 0; k < 32; ++k) {
        std::uint32_t d = 1u << k;
        EXPECT_EQ(call("___udivsi3", n, d), n >> k) << "k=" << k;
        EXPECT_EQ(call("___umodsi3", n, d), n & (d - 1)) << "k=" << k;
        if (k == 31)
            continue; // 2^31 is no positive int32
        std::int32_t q = -static_cast<std::int32_t>(static_cast<std::uint32_t>(-static_cast<std::int64_t>(m)) >> k);
        EXPECT_EQ(call("___divsi3", u(m), d), u(q)) << "k=" << k;
        EXPECT_EQ(call("___modsi3", u(m), d), u(m - q * static_cast<std::int32_t>(d))) << "k=" << k;
        EXPECT_EQ(call("___divsi3", u(m), u(-static_cast<std::int32_t>(d))), u(-q)) << "k=" << k;
    }
}

// Operands from every class (small, 16-bit boundaries, large, signs), so
// each path of the division and each sign combination is met many times.
TEST_F(KitHelpers, SweepAgainstHostArithmetic)
{
    std::mt19937 rng(20261220);
    auto operand = [&]() -> std::uint32_t {
        std::uint32_t r = rng();
        switch (rng() % 6) {
        case 0: return r & 0xFF;
        case 1: return r & 0xFFFF;
        case 2: return 0x10000u + (r & 0x1FFFF) - 0x8000;
        case 3: return -(r & 0xFFFF);
        case 4: return r >> (rng() % 32);
        default: return r;
        }
    };
    for (int i = 0; i < 400; ++i) {
        std::uint32_t a = operand(), b = operand();
        ASSERT_EQ(call("___mulsi3", a, b), a * b) << std::hex << a << " * " << b;
        ASSERT_EQ(call("___udivsi3", a, b), udiv(a, b)) << std::hex << a << " / " << b;
        ASSERT_EQ(call("___umodsi3", a, b), umod(a, b)) << std::hex << a << " % " << b;
        std::int32_t sa = static_cast<std::int32_t>(a), sb = static_cast<std::int32_t>(b);
        ASSERT_EQ(call("___divsi3", a, b), u(sdiv(sa, sb))) << sa << " / " << sb;
        ASSERT_EQ(call("___modsi3", a, b), u(smod(sa, sb))) << sa << " % " << sb;
    }
}

} // namespace
