// The C kit's 64-bit and bit-count helpers, called as GCC compiles long
// long arithmetic and __builtin_clz & co. with -mh (kit_int64) and with
// -mh -mint32 (kit_int64_32), against the host's results: every pair of a
// list of edge values (0, +-1, the extremes, powers of two and their
// neighbours) and pairs drawn with a fixed seed.
#include "kit_board.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

struct program {
    const char* name;
    int int_bits;
};

void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

std::uint64_t be64(const std::vector<std::uint8_t>& v, std::size_t at)
{
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = r << 8 | v[at + i];
    return r;
}

std::vector<std::uint8_t> to_be64(std::uint64_t x)
{
    std::vector<std::uint8_t> v(8);
    for (int i = 7; i >= 0; --i, x >>= 8)
        v[i] = static_cast<std::uint8_t>(x);
    return v;
}

// The kit's division convention: n / 0 is all ones, n % 0 is n; INT64_MIN
// / -1 wraps to INT64_MIN with remainder 0.
std::int64_t sdiv(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        return -1;
    if (a == INT64_MIN && b == -1)
        return INT64_MIN;
    return a / b;
}
std::int64_t smod(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        return a;
    if (a == INT64_MIN && b == -1)
        return 0;
    return a % b;
}

// Bit counts on the host, written out (0 has 64 / 32 leading and trailing
// zeros, as the kit defines it).
int leading_zeros(std::uint64_t x, int bits)
{
    int n = 0;
    for (int i = bits - 1; i >= 0 && !(x >> i & 1); --i)
        ++n;
    return n;
}
int trailing_zeros(std::uint64_t x, int bits)
{
    int n = 0;
    while (n < bits && !(x >> n & 1))
        ++n;
    return n;
}
int ones(std::uint64_t x)
{
    int n = 0;
    for (; x; x >>= 1)
        n += static_cast<int>(x & 1);
    return n;
}

struct expected_results {
    std::uint64_t r64[9];
    std::int32_t r32[13];
};

const char* const r64_names[] = {"a * b", "a / b", "a % b", "ua / ub", "ua % ub", "a << s", "a >> s", "ua >> s", "-a"};
const char* const r32_names[] = {"__cmpdi2",   "__ucmpdi2",    "__clzdi2",   "__ctzdi2",   "__popcountdi2",
                                 "__paritydi2", "__ffsdi2",     "__clzsi2",   "__ctzsi2",   "__popcountsi2",
                                 "__paritysi2", "__ffssi2",     "ffs"};

expected_results host(std::int64_t a, std::int64_t b, int int_bits)
{
    std::uint64_t ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    int s = static_cast<int>(b & 63);
    std::uint32_t low = static_cast<std::uint32_t>(ua);
    expected_results e{};
    e.r64[0] = ua * ub;
    e.r64[1] = static_cast<std::uint64_t>(sdiv(a, b));
    e.r64[2] = static_cast<std::uint64_t>(smod(a, b));
    e.r64[3] = ub ? ua / ub : ~0ull;
    e.r64[4] = ub ? ua % ub : ua;
    e.r64[5] = ua << s;
    e.r64[6] = static_cast<std::uint64_t>(a >> s);
    e.r64[7] = ua >> s;
    e.r64[8] = 0 - ua;
    e.r32[0] = a < b ? 0 : a == b ? 1 : 2;
    e.r32[1] = ua < ub ? 0 : ua == ub ? 1 : 2;
    e.r32[2] = leading_zeros(ua, 64);
    e.r32[3] = trailing_zeros(ua, 64);
    e.r32[4] = ones(ua);
    e.r32[5] = ones(ua) & 1;
    e.r32[6] = ua ? trailing_zeros(ua, 64) + 1 : 0;
    e.r32[7] = leading_zeros(low, 32);
    e.r32[8] = trailing_zeros(low, 32);
    e.r32[9] = ones(low);
    e.r32[10] = ones(low) & 1;
    e.r32[11] = low ? trailing_zeros(low, 32) + 1 : 0;
    std::uint32_t int_value = int_bits == 16 ? (low & 0xFFFF) : low;
    e.r32[12] = int_value ? trailing_zeros(int_value, 32) + 1 : 0;
    return e;
}

class KitInt64 : public ::testing::TestWithParam<program> {
protected:
    kit_board k{GetParam().name};

    // Runs one pair on the board; false (with the failures listed) when
    // any result differs from the host's.
    bool check(std::int64_t a, std::int64_t b)
    {
        k.poke(k.symbol("_in_a"), to_be64(static_cast<std::uint64_t>(a)));
        k.poke(k.symbol("_in_b"), to_be64(static_cast<std::uint64_t>(b)));
        kit_call r = k.call("_int64_case", 0);
        EXPECT_TRUE(r.returned) << a << ", " << b;
        for (int i = 4; i < 7; ++i)
            EXPECT_EQ(r.er[i], 0x0BAD0000u + static_cast<std::uint32_t>(i)) << "ER" << i << " changed";
        auto r64 = k.peek(k.symbol("_r64"), 9 * 8);
        auto r32 = k.peek(k.symbol("_r32"), 13 * 4);
        expected_results e = host(a, b, GetParam().int_bits);
        std::ostringstream failures;
        for (int i = 0; i < 9; ++i) {
            std::uint64_t got = be64(r64, 8 * i);
            if (got != e.r64[i])
                failures << "  " << r64_names[i] << ": board " << std::hex << got << ", host " << e.r64[i] << std::dec
                         << "\n";
        }
        for (int i = 0; i < 13; ++i) {
            auto got = static_cast<std::int32_t>(r32[4 * i] << 24 | r32[4 * i + 1] << 16 | r32[4 * i + 2] << 8 |
                                                 r32[4 * i + 3]);
            // With 16-bit int the bit counts and ffs return an int: the low half.
            if (GetParam().int_bits == 16 && i >= 2)
                got = static_cast<std::int16_t>(got & 0xFFFF);
            if (got != e.r32[i])
                failures << "  " << r32_names[i] << ": board " << got << ", host " << e.r32[i] << "\n";
        }
        std::string f = failures.str();
        EXPECT_TRUE(f.empty()) << "a = " << a << " (0x" << std::hex << a << "), b = " << std::dec << b << " (0x"
                               << std::hex << b << ")\n"
                               << f;
        return f.empty();
    }
};

INSTANTIATE_TEST_SUITE_P(IntSizes, KitInt64,
                         ::testing::Values(program{"kit_int64", 16}, program{"kit_int64_32", 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// What h8300-hms-gcc 3.4 calls for the test program's arithmetic, as its
// undefined symbols show with either int size: each one came from the kit.
TEST_P(KitInt64, TheProgramLinksEachHelperGccCalls)
{
    for (const char* name : {"___muldi3", "___divdi3", "___moddi3", "___udivdi3", "___umoddi3", "___ashldi3",
                             "___ashrdi3", "___lshrdi3", "___negdi2", "___cmpdi2", "___ucmpdi2", "___clzdi2",
                             "___ctzdi2", "___popcountdi2", "___paritydi2", "___ffsdi2", "___clzsi2", "___ctzsi2",
                             "___popcountsi2", "___paritysi2", "_ffs"})
        EXPECT_NO_THROW(k.symbol(name)) << name;
}

TEST_P(KitInt64, EveryPairOfEdgeValues)
{
    const std::int64_t edges[] = {
        0, 1, -1, 2, -2, 3, 10, -7, INT64_MIN, INT64_MAX, INT64_MIN + 1,
        std::int64_t{1} << 31, std::int64_t{1} << 32, -(std::int64_t{1} << 32), (std::int64_t{1} << 32) - 1,
        std::int64_t{1} << 62, INT32_MIN, INT32_MAX, 0x123456789ABCDEF0, 63, 64,
    };
    int bad = 0;
    for (std::int64_t a : edges)
        for (std::int64_t b : edges)
            if (!check(a, b) && ++bad > 5)
                FAIL() << "more pairs differ";
}

TEST_P(KitInt64, PowersOfTwoAndTheirNeighbours)
{
    std::vector<std::int64_t> values;
    for (int k = 0; k < 64; k += 3) {
        std::uint64_t p = std::uint64_t{1} << k;
        for (std::uint64_t v : {p, p - 1, p + 1, 0 - p})
            values.push_back(static_cast<std::int64_t>(v));
    }
    int bad = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!check(values[i], values[(i * 7 + 3) % values.size()]) && ++bad > 5)
            FAIL() << "more pairs differ";
}

// Random pairs of every size: each operand has a random number of
// significant bits and a random sign, so small quotients, large ones and
// the 32-bit short cut of the division all come up.
TEST_P(KitInt64, RandomPairsWithAFixedSeed)
{
    std::mt19937_64 rng(20261221);
    auto operand = [&]() {
        std::uint64_t v = rng() >> (rng() % 64);
        return static_cast<std::int64_t>(rng() % 2 ? 0 - v : v);
    };
    int bad = 0;
    for (int i = 0; i < 300; ++i) {
        std::int64_t a = operand(), b = operand();
        if (!check(a, b) && ++bad > 5)
            FAIL() << "more pairs differ";
    }
}

} // namespace
