// The C kit's small C library on the virtual board, with the library for
// each int size (kit_libc: -mh, kit_libc32: -mh -mint32): what crt0 passes
// to main, the string, ctype and number routines called directly with
// chosen registers, and qsort, bsearch, setjmp/longjmp, malloc and the
// printf family through the test program's drivers. With 16-bit int an int
// argument is passed in the low half of its register: the upper half holds
// a mark, so a routine that reads the whole register fails here.
#include "kit_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

namespace {

// ER7 must hold this value again when a called routine comes back; KitHeap::heap_end() also
// measures down from it.
constexpr std::uint32_t stack_top = 0xFFFF10;
// The tests lay out their operands from here: the first text at +0, a second one usually at +64,
// strtol's end pointer at +128. The largest user is the qsort test with 200 longs and a mark, 804
// of the 1552 bytes up to stack_top; what remains is left for the stack.
constexpr std::uint32_t scratch = 0xFFF900; // above the test program's .bss, below the stack

std::vector<std::uint8_t> bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }
// Appends the terminator that the board's C routines look for; bytes() alone is for areas whose
// end is given by a count.
std::vector<std::uint8_t> cstr(const std::string& s) { return bytes(s + '\0'); }

// One build of the test image. int_bits selects how the fixture passes int arguments, reads int
// results and sizes errno.
struct program {
    const char* name;
    int int_bits;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the image name for a
// parameter instead of its raw bytes.
void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

// Translates between host values and the register and memory conventions of the two builds, so
// that one test body serves both. A typical test pokes its operands, wraps int arguments with
// int_arg(), goes through call() or call_int(), then peeks at memory. GoogleTest builds a new
// fixture for each test, so every test starts with its own kit_board and its own run of SetUp().
class KitLibc : public ::testing::TestWithParam<program> {
protected:
    kit_board k{GetParam().name};
    // The program runs once first, as a real one would before calling the
    // library: its .data copied, its .bss (the heap's state, errno) cleared.
    void SetUp() override { ASSERT_TRUE(k.run_program(1'000'000)); }
    bool int16() const { return GetParam().int_bits == 16; }

    // An int argument as the caller's convention leaves it in a register.
    std::uint32_t int_arg(std::int32_t v) const
    {
        // For -1 this gives 0xDEADFFFF with 16-bit int and 0xFFFFFFFF with 32-bit int. The mark is
        // neither a zero nor a sign extension, so reading too much of the register yields a wrong
        // number.
        return int16() ? (0xDEAD0000u | (static_cast<std::uint32_t>(v) & 0xFFFF)) : static_cast<std::uint32_t>(v);
    }
    // An int result as the caller reads it.
    std::int32_t int_result(std::uint32_t er0) const
    {
        // With 16-bit int only the low half is the result, and the cast restores its sign: a low
        // half of 0xFFFF reads as -1 whatever the upper half holds.
        return int16() ? static_cast<std::int16_t>(er0 & 0xFFFF) : static_cast<std::int32_t>(er0);
    }
    // Calls a routine and checks that it kept ER4..ER6 and the stack.
    std::uint32_t call(const std::string& name, std::uint32_t a0, std::uint32_t a1 = 0, std::uint32_t a2 = 0)
    {
        // Arguments left out are passed as 0. The checks below are EXPECTs because GoogleTest's
        // ASSERT macros work only in functions returning void; after a failure ER0 is still handed
        // back and the test goes on.
        kit_call r = k.call(name, a0, a1, a2);
        EXPECT_TRUE(r.returned) << name << " did not return";
        for (int i = 4; i < 7; ++i)
            EXPECT_EQ(r.er[i], 0x0BAD0000u + static_cast<std::uint32_t>(i)) << name << " changed ER" << i;
        EXPECT_EQ(r.er[7], stack_top) << name << " left the stack moved";
        return r.er0;
    }
    // For routines declared to return int. Those returning a pointer or a long need call(), since
    // this would cut their result to 16 bits in the kit_libc build.
    std::int32_t call_int(const std::string& name, std::uint32_t a0, std::uint32_t a1 = 0, std::uint32_t a2 = 0)
    {
        return int_result(call(name, a0, a1, a2));
    }
    // Reads up to the NUL, which is not included, or max bytes at the most, so that a routine that
    // forgot its terminator gives a long wrong string instead of an endless loop.
    std::string string_at(std::uint32_t addr, std::size_t max = 256)
    {
        std::string s;
        for (std::size_t i = 0; i < max; ++i) {
            std::uint8_t b = k.board.bus().peek(addr + static_cast<std::uint32_t>(i));
            if (b == 0)
                break;
            s += static_cast<char>(b);
        }
        return s;
    }
    std::uint32_t long_at(std::uint32_t addr)
    {
        auto v = k.peek(addr, 4);
        // The board stores longs with the high byte first: 12 34 56 78 becomes 0x12345678. The
        // first byte is widened to unsigned before the shift because a byte of 0x80 or more would
        // otherwise shift into the sign of an int.
        return static_cast<std::uint32_t>(v[0]) << 24 | v[1] << 16 | v[2] << 8 | v[3];
    }
    // The inverse of long_at(): high byte at the lowest address.
    void poke_long(std::uint32_t addr, std::uint32_t v)
    {
        k.poke(addr, {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    }
    // errno is an int, so it takes 2 bytes in one build and 4 in the other. Reading 4 bytes in the
    // 16-bit build would mix in whatever variable follows it.
    std::int32_t errno_value()
    {
        std::uint32_t at = k.symbol("_errno");
        if (int16()) {
            auto v = k.peek(at, 2);
            return static_cast<std::int16_t>(v[0] << 8 | v[1]);
        }
        return static_cast<std::int32_t>(long_at(at));
    }
    // A C library function never resets errno to 0, so a test has to do it before the call whose
    // errno it checks. Only the bytes of the int are written, which keeps the neighbouring
    // variables intact.
    void clear_errno() { k.poke(k.symbol("_errno"), std::vector<std::uint8_t>(int16() ? 2 : 4, 0)); }
};

// The last argument names each instance after its image, so a failure in the 32-bit build shows up
// with the suffix kit_libc32 instead of an index.
INSTANTIATE_TEST_SUITE_P(IntSizes, KitLibc, ::testing::Values(program{"kit_libc", 16}, program{"kit_libc32", 32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KitLibc, ScratchAreaLiesAboveTheProgramsData)
{
    // Guards the fixed scratch address: if the image grew past it, the pokes would overwrite the
    // program's own variables and tests would fail for unrelated reasons. The KitHeap tests keep
    // their data in allocated blocks instead, because the heap begins just above _bss_end.
    EXPECT_LT(k.symbol("_bss_end"), scratch);
}

// ---- start-up and exit ----

TEST_P(KitLibc, MainGetsArgcZeroAndArgvPointingAtANullPointer)
{
    // SetUp ran the program: main recorded ER0 and ER1 as it got them.
    EXPECT_EQ(k.board.cpu().er[0] & 0xFF, 0u);
    // The variable is initialised to -1, so a 0 here was stored by main and is not just cleared
    // memory.
    EXPECT_EQ(long_at(k.symbol("_main_argc")), 0u);
    std::uint32_t argv = long_at(k.symbol("_main_argv"));
    EXPECT_NE(argv, 0u);
    // main stores 1 here when argv is null, and 1 is also the initial value. A 0 therefore means
    // that main ran, got a real argv and read a null argv[0] through it.
    EXPECT_EQ(long_at(k.symbol("_main_argv0")), 0u);
    EXPECT_EQ(long_at(argv), 0u) << "argv[0] at " << std::hex << argv;
}

TEST_P(KitLibc, ExitEndsWithTheLowByteOfItsStatusAndAbortWith134)
{
    // Goes to k.call() directly, past the fixture's register checks: exit and abort do not go back
    // to a caller, so they owe nobody ER4..ER6 or the stack pointer. Of 0x1234 only 0x34 may
    // remain as the status.
    kit_call r = k.call("_exit", int_arg(0x1234));
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.er0 & 0xFF, 0x34u);
    EXPECT_EQ(k.board.cpu().ccr & 0xC0, 0xC0);
    r = k.call("_abort", 0);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.er0 & 0xFF, 134u);
}

// ---- <string.h> ----

int sign(std::int32_t v) { return v < 0 ? -1 : v > 0; }

TEST_P(KitLibc, StrcmpAndStrncmp)
{
    // n applies to strncmp only. "abc" and "abd" differ at the third character, so n = 2 gives 0
    // while strcmp gives -1, and n = 0 gives 0 for any texts. With signed characters 0x80 would be
    // -128 and sort below 0x7F, the reverse of what is expected.
    struct { std::string a, b; std::uint32_t n; int cmp, ncmp; } cases[] = {
        {"", "", 5, 0, 0},
        {"abc", "abc", 3, 0, 0},
        {"abc", "abd", 2, -1, 0},
        {"abc", "abd", 3, -1, -1},
        {"abd", "abc", 9, 1, 1},
        {"ab", "abc", 2, -1, 0},
        {"ab", "abc", 3, -1, -1},
        {"abc", "ab", 3, 1, 1},
        {"\x80", "\x7F", 1, 1, 1}, // unsigned char
        {"\xFF", "a", 1, 1, 1},
        {"same\0x", "same\0y", 9, 0, 0}, // nothing past the NUL counts
        {"x", "y", 0, -1, 0},
    };
    for (const auto& c : cases) {
        k.poke(scratch, cstr(c.a));
        k.poke(scratch + 64, cstr(c.b));
        std::int32_t v = call_int("_strcmp", scratch, scratch + 64);
        // The C standard fixes only the sign of the result, so sign() reduces it to -1, 0 or 1
        // before the comparison.
        EXPECT_EQ(sign(v), c.cmp) << c.a << " vs " << c.b << ": " << v;
        v = call_int("_strncmp", scratch, scratch + 64, c.n);
        EXPECT_EQ(sign(v), c.ncmp) << c.a << " vs " << c.b << " n=" << c.n << ": " << v;
    }
}

TEST_P(KitLibc, StrcpyAndStrncpyWriteExactlyTheirBytes)
{
    // strncpy fills up with NULs to n bytes, but writes no NUL when the source has n characters or
    // more: "hello" with n = 3 leaves "hel" and nothing after it. The expected texts with NULs
    // inside are built with an explicit length, since a plain literal would end at the first one.
    struct { std::string src; std::uint32_t n; std::string strncpy_result; } cases[] = {
        {"hello", 3, "hel"},
        {"hello", 5, "hello"},
        {"hello", 6, std::string("hello\0", 6)},
        {"hi", 5, std::string("hi\0\0\0", 5)},
        {"", 3, std::string("\0\0\0", 3)},
        {"abc", 0, ""},
        {"abc", 1, "a"},
    };
    for (const auto& c : cases) {
        // The '#' filling makes each byte that the routine should not touch visible; the whole 16
        // bytes are compared, so one byte too many or too few fails.
        k.poke(scratch, std::vector<std::uint8_t>(16, '#'));
        k.poke(scratch + 64, cstr(c.src));
        EXPECT_EQ(call("_strncpy", scratch, scratch + 64, c.n), scratch);
        auto got = k.peek(scratch, 16);
        std::string expected = c.strncpy_result + std::string(16 - c.strncpy_result.size(), '#');
        EXPECT_EQ(std::string(got.begin(), got.end()), expected) << "strncpy of \"" << c.src << "\", n=" << c.n;

        // The area is filled afresh because strncpy has just changed it, and leftovers could hide
        // a missing terminator of strcpy.
        k.poke(scratch, std::vector<std::uint8_t>(16, '#'));
        EXPECT_EQ(call("_strcpy", scratch, scratch + 64), scratch);
        got = k.peek(scratch, 16);
        expected = c.src + '\0' + std::string(15 - c.src.size(), '#');
        EXPECT_EQ(std::string(got.begin(), got.end()), expected) << "strcpy of \"" << c.src << "\"";
    }
}

TEST_P(KitLibc, StrcatAndStrncat)
{
    // strncat appends at most n characters and then a NUL, so "ab" + "cd" with n = 1 gives "abc".
    // Unlike strncpy it does not pad: with n = 9, "a" + "bc" ends right after "abc" and its NUL.
    struct { std::string dst, src; std::uint32_t n; std::string cat, ncat; } cases[] = {
        {"ab", "cd", 1, "abcd", "abc"},
        {"", "xyz", 3, "xyz", "xyz"},
        {"ab", "", 4, "ab", "ab"},
        {"ab", "cdef", 0, "abcdef", "ab"},
        {"a", "bc", 9, "abc", "abc"},
    };
    for (const auto& c : cases) {
        k.poke(scratch + 64, cstr(c.src));
        k.poke(scratch, std::vector<std::uint8_t>(16, '#'));
        k.poke(scratch, cstr(c.dst));
        EXPECT_EQ(call("_strcat", scratch, scratch + 64), scratch);
        EXPECT_EQ(string_at(scratch), c.cat);
        // The byte after the terminator must still be filling. For "abcd" the NUL is at offset 4
        // and the '#' is expected at offset 5.
        EXPECT_EQ(k.peek(scratch + static_cast<std::uint32_t>(c.cat.size()) + 1, 1)[0], '#');

        // strcat has lengthened the destination, so filling and text are both restored before
        // strncat appends to it.
        k.poke(scratch, std::vector<std::uint8_t>(16, '#'));
        k.poke(scratch, cstr(c.dst));
        EXPECT_EQ(call("_strncat", scratch, scratch + 64, c.n), scratch);
        EXPECT_EQ(string_at(scratch), c.ncat) << c.dst << " + " << c.src << " n=" << c.n;
        EXPECT_EQ(k.peek(scratch + static_cast<std::uint32_t>(c.ncat.size()) + 1, 1)[0], '#');
    }
}

TEST_P(KitLibc, StrchrStrrchrAndMemchr)
{
    const std::string text = "abcabc";
    k.poke(scratch, cstr(text));
    // The terminator counts as part of the string, so searching for 0 finds offset 6, the length
    // of the text. 'b' + 0x100 must be cut to a char and match 'b' at 1 and 4. An offset of -1
    // stands for a null result, which at() turns into 0.
    struct { int c; std::int32_t first, last; } cases[] = {
        {'a', 0, 3}, {'c', 2, 5}, {'z', -1, -1}, {0, 6, 6}, {'b' + 0x100, 1, 4}, // (char) c
    };
    auto at = [&](std::int32_t i) { return i < 0 ? 0u : scratch + static_cast<std::uint32_t>(i); };
    for (const auto& c : cases) {
        EXPECT_EQ(call("_strchr", scratch, int_arg(c.c)), at(c.first)) << "strchr " << c.c;
        EXPECT_EQ(call("_strrchr", scratch, int_arg(c.c)), at(c.last)) << "strrchr " << c.c;
    }
    // memchr looks at n bytes, past NULs, as unsigned char.
    k.poke(scratch + 32, {'x', 0, 0xFF, 'y', 'x'});
    // The five bytes lie at +32 to +36, so 'y' is found at +35 only if the search goes on past the
    // 0 at +33.
    EXPECT_EQ(call("_memchr", scratch + 32, int_arg('y'), 5), scratch + 35);
    EXPECT_EQ(call("_memchr", scratch + 32, int_arg(0xFF), 5), scratch + 34);
    // The int -1 becomes 0xFF as an unsigned char and finds the same byte as the call before.
    EXPECT_EQ(call("_memchr", scratch + 32, int_arg(-1), 5), scratch + 34);
    // The count decides: three bytes end just before 'y', and a count of 0 finds nothing even
    // though the first byte is an 'x'. Starting one byte later, the search skips that 'x' and
    // finds the last one at +36.
    EXPECT_EQ(call("_memchr", scratch + 32, int_arg('y'), 3), 0u);
    EXPECT_EQ(call("_memchr", scratch + 32, int_arg('x'), 0), 0u);
    EXPECT_EQ(call("_memchr", scratch + 33, int_arg('x'), 4), scratch + 36);
}

TEST_P(KitLibc, StrstrStrspnAndStrcspn)
{
    // "aab" in "aaab" needs a restart at offset 1 after a partial match at 0; a search that
    // resumed behind the characters already matched would miss it. An empty needle is found at
    // offset 0, even in an empty text.
    struct { std::string hay, needle; std::int32_t at; } finds[] = {
        {"hello world", "world", 6}, {"hello", "", 0}, {"", "", 0}, {"", "a", -1},
        {"aaab", "aab", 1}, {"abc", "abcd", -1}, {"abcabd", "abd", 3}, {"xyz", "z", 2}, {"xyz", "q", -1},
    };
    for (const auto& c : finds) {
        k.poke(scratch, cstr(c.hay));
        k.poke(scratch + 64, cstr(c.needle));
        std::uint32_t expected = c.at < 0 ? 0u : scratch + static_cast<std::uint32_t>(c.at);
        EXPECT_EQ(call("_strstr", scratch, scratch + 64), expected) << c.hay << " / " << c.needle;
    }
    // Both routines count from the start and stop at the first character that breaks the rule: in
    // "  \tx y" the span of blanks is 3, and the later blank does not add to it. With an empty set
    // strspn gives 0 and strcspn the whole length.
    struct { std::string s, set; std::uint32_t spn, cspn; } spans[] = {
        {"123abc", "0123456789", 3, 0}, {"abc123", "0123456789", 0, 3}, {"", "abc", 0, 0},
        {"abc", "", 0, 3}, {"  \tx y", " \t", 3, 0}, {"aaa", "a", 3, 0},
    };
    for (const auto& c : spans) {
        k.poke(scratch, cstr(c.s));
        k.poke(scratch + 64, cstr(c.set));
        EXPECT_EQ(call("_strspn", scratch, scratch + 64), c.spn) << c.s << " / " << c.set;
        EXPECT_EQ(call("_strcspn", scratch, scratch + 64), c.cspn) << c.s << " / " << c.set;
    }
}

TEST_P(KitLibc, MemmoveCopiesOverlappingAreasEitherWay)
{
    const std::string base = "0123456789abcdef";
    // The direction of copying matters where the areas overlap. For 8 bytes from 0 to 2, an
    // ascending byte copy would read what it has just written and repeat "01"; the right result is
    // "0101234567abcdef". From 2 to 0 a descending copy would fail in the same way.
    struct { std::uint32_t dst, src, n; } cases[] = {
        {2, 0, 8}, {0, 2, 8}, {0, 0, 16}, {5, 5, 3}, {1, 0, 15}, {0, 1, 15}, {8, 0, 8}, {3, 9, 0},
    };
    for (const auto& c : cases) {
        k.poke(scratch, bytes(base));
        EXPECT_EQ(call("_memmove", scratch + c.dst, scratch + c.src, c.n), scratch + c.dst);
        std::string expected = base;
        // The source is the untouched base and the target a separate copy, so the host's expected
        // text does not depend on its own handling of overlap.
        std::memmove(&expected[c.dst], &base[c.src], c.n);
        auto got = k.peek(scratch, base.size());
        EXPECT_EQ(std::string(got.begin(), got.end()), expected) << c.dst << " <- " << c.src << " n=" << c.n;
    }
}

// ---- <ctype.h>: every byte, EOF and values out of range, against the
// host's "C" locale ----

TEST_P(KitLibc, CtypeAgreesWithTheCLocaleForEveryByte)
{
    // Only zero against nonzero is compared, because C leaves the exact nonzero value of these
    // functions open.
    struct { const char* name; int (*host)(int); } classes[] = {
        {"_isalnum", isalnum}, {"_isalpha", isalpha}, {"_isblank", isblank}, {"_iscntrl", iscntrl},
        {"_isdigit", isdigit}, {"_isgraph", isgraph}, {"_islower", islower}, {"_isprint", isprint},
        {"_ispunct", ispunct}, {"_isspace", isspace}, {"_isupper", isupper}, {"_isxdigit", isxdigit},
    };
    for (const auto& cls : classes) {
        for (int c = -1; c < 256; ++c) {
            bool expected = cls.host(c) != 0;
            ASSERT_EQ(call_int(cls.name, int_arg(c)) != 0, expected) << cls.name << "(" << c << ")";
        }
        // These values go to the board only: the host's functions are undefined for them, while
        // the kit has to answer 0. 0x141 is 'A' + 0x100, so a routine that looked at the low byte
        // alone would call it a letter.
        for (int c : {256, 0x141, 1000, -2, -128})
            ASSERT_EQ(call_int(cls.name, int_arg(c)), 0) << cls.name << "(" << c << ")";
    }
    for (int c = -1; c < 256; ++c) {
        // The conversions are compared by value, including -1 (EOF) and bytes that are not
        // letters, which come back unchanged.
        ASSERT_EQ(call_int("_toupper", int_arg(c)), std::toupper(c)) << "toupper(" << c << ")";
        ASSERT_EQ(call_int("_tolower", int_arg(c)), std::tolower(c)) << "tolower(" << c << ")";
    }
    EXPECT_EQ(call_int("_toupper", int_arg(0x161)), 0x161); // 'a' + 256 is no letter
}

// ---- <stdlib.h>: numbers ----

TEST_P(KitLibc, AbsAndLabs)
{
    // All of these fit a 16-bit int, so both builds can take them. The smallest negative values
    // are absent from this list and the next because their absolute value does not fit the type.
    // labs takes a long in either build, hence no int_arg().
    for (std::int32_t v : {0, 1, -1, 32767, -32767, 1234, -1234}) {
        EXPECT_EQ(call_int("_abs", int_arg(v)), std::abs(v)) << v;
        EXPECT_EQ(static_cast<std::int32_t>(call("_labs", static_cast<std::uint32_t>(v))), std::abs(v)) << v;
    }
    for (std::int32_t v : {100000, -100000, 2147483647, -2147483647})
        EXPECT_EQ(static_cast<std::int32_t>(call("_labs", static_cast<std::uint32_t>(v))), std::abs(v)) << v;
    if (!int16()) {
        EXPECT_EQ(call_int("_abs", int_arg(-100000)), 100000);
    }
}

TEST_P(KitLibc, StrtolStrtoulAndAtoi)
{
    constexpr std::uint32_t end_at = scratch + 128;
    // Values, where the number ends, and whether each sets ERANGE.
    struct { std::string text; int base; std::uint32_t l, ul; int end; bool l_range, ul_range; } cases[] = {
        {"0", 10, 0, 0, 1, false, false},
        {"42", 10, 42, 42, 2, false, false},
        {"  \t\n-42xyz", 10, static_cast<std::uint32_t>(-42), static_cast<std::uint32_t>(-42), 7, false, false},
        {"+17", 10, 17, 17, 3, false, false},
        {"2147483647", 10, 2147483647u, 2147483647u, 10, false, false},
        {"2147483648", 10, 2147483647u, 2147483648u, 10, true, false},
        {"-2147483648", 10, 0x80000000u, 0x80000000u, 11, false, false},
        {"-2147483649", 10, 0x80000000u, 2147483647u, 11, true, false}, // strtoul: -(2^31 + 1) mod 2^32
        {"4294967295", 10, 2147483647u, 4294967295u, 10, true, false},
        {"4294967296", 10, 2147483647u, 4294967295u, 10, true, true},
        {"99999999999999999999", 10, 2147483647u, 4294967295u, 20, true, true},
        {"-99999999999999999999", 10, 0x80000000u, 4294967295u, 21, true, true},
        {"ffffffff", 16, 2147483647u, 4294967295u, 8, true, false},
        {"0x1F", 16, 31, 31, 4, false, false},
        {"0X1f", 0, 31, 31, 4, false, false},
        {"1f", 16, 31, 31, 2, false, false},
        {"0xg", 16, 0, 0, 1, false, false}, // "0x" without a hex digit: the 0 alone
        {"0x", 0, 0, 0, 1, false, false},
        {"0755", 0, 493, 493, 4, false, false},
        {"0789", 0, 7, 7, 2, false, false}, // octal stops at 8
        {"789", 0, 789, 789, 3, false, false},
        {"zz", 36, 1295, 1295, 2, false, false},
        {"1012", 2, 5, 5, 3, false, false},
        {"", 10, 0, 0, 0, false, false},
        {"   ", 10, 0, 0, 0, false, false},
        {"-", 10, 0, 0, 0, false, false},
        {"+x", 10, 0, 0, 0, false, false},
        {"-1", 10, static_cast<std::uint32_t>(-1), 4294967295u, 2, false, false},
    };
    for (const auto& c : cases) {
        k.poke(scratch, cstr(c.text));
        clear_errno();
        // The mark shows whether the end pointer was written at all. It must be stored even when
        // no number is found; it then points at the start of the text, as for "+x", and not behind
        // the sign or blanks.
        poke_long(end_at, 0xAAAAAAAA);
        // In "  \t\n-42xyz" four blanks and three characters of the number give an end offset of
        // 7. Past the range the value is held at the limit, but the end still lies behind the last
        // digit: 20 for the twenty nines.
        EXPECT_EQ(call("_strtol", scratch, end_at, int_arg(c.base)), c.l) << "strtol \"" << c.text << "\"";
        EXPECT_EQ(long_at(end_at), scratch + static_cast<std::uint32_t>(c.end)) << "strtol end \"" << c.text << "\"";
        EXPECT_EQ(errno_value(), c.l_range ? 34 : 0) << "strtol errno \"" << c.text << "\"";

        clear_errno();
        poke_long(end_at, 0xAAAAAAAA);
        // A minus sign negates modulo 2^32, so "-1" gives 4294967295 without an error. When the
        // digits themselves overflow, the result is 4294967295 with ERANGE, and the sign no longer
        // matters.
        EXPECT_EQ(call("_strtoul", scratch, end_at, int_arg(c.base)), c.ul) << "strtoul \"" << c.text << "\"";
        EXPECT_EQ(long_at(end_at), scratch + static_cast<std::uint32_t>(c.end)) << "strtoul end \"" << c.text << "\"";
        EXPECT_EQ(errno_value(), c.ul_range ? 34 : 0) << "strtoul errno \"" << c.text << "\"";
    }
    // A NULL end pointer is allowed; a bad base sets EINVAL.
    k.poke(scratch, cstr("123"));
    EXPECT_EQ(call("_strtol", scratch, 0, int_arg(10)), 123u);
    clear_errno();
    // Bases go up to 36, where 'z' is the last digit. For 37 the result is 0 and the end pointer
    // is set to the start of the text, although "123" has digits.
    EXPECT_EQ(call("_strtol", scratch, end_at, int_arg(37)), 0u);
    EXPECT_EQ(long_at(end_at), scratch);
    EXPECT_EQ(errno_value(), 22);

    // These values stay within 16 bits, including both ends of the range, so they hold in both
    // builds; the larger value below needs a 32-bit int.
    struct { std::string text; std::int32_t value; } atois[] = {
        {"0", 0}, {"-12", -12}, {" 300 ", 300}, {"32767", 32767}, {"-32768", -32768}, {"x1", 0}, {"12abc", 12},
    };
    for (const auto& c : atois) {
        k.poke(scratch, cstr(c.text));
        EXPECT_EQ(call_int("_atoi", scratch), c.value) << "atoi \"" << c.text << "\"";
    }
    if (!int16()) {
        k.poke(scratch, cstr("-1000000"));
        EXPECT_EQ(call_int("_atoi", scratch), -1000000);
    }
}

// ---- qsort and bsearch ----

TEST_P(KitLibc, QsortSortsLikeTheHostAndBsearchFindsEachElement)
{
    // A fixed seed draws the same arrays in every run, so a failure can be repeated.
    std::mt19937 rng(20261221);
    for (std::uint32_t n : {0u, 1u, 2u, 3u, 7u, 16u, 61u, 200u}) {
        std::vector<std::int32_t> v(n);
        // About a quarter of the numbers are drawn from 0 to 4, which makes equal elements likely
        // in the longer arrays.
        for (auto& x : v)
            x = static_cast<std::int32_t>(rng() % 4 == 0 ? rng() % 5 : rng()); // duplicates too
        for (std::uint32_t i = 0; i < n; ++i)
            poke_long(scratch + 4 * i, static_cast<std::uint32_t>(v[i]));
        // A mark directly behind the last element; with n = 0 it sits at the very start and must
        // survive as well.
        poke_long(scratch + 4 * n, 0x5A5A5A5A);
        call("_sort_longs", scratch, n);
        std::sort(v.begin(), v.end());
        for (std::uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(static_cast<std::int32_t>(long_at(scratch + 4 * i)), v[i]) << "n=" << n << " at " << i;
        EXPECT_EQ(long_at(scratch + 4 * n), 0x5A5A5A5Au) << "qsort wrote past the array";
        for (std::uint32_t i = 0; i < n; ++i) {
            // With equal elements bsearch may return any one of them, so the value found is
            // compared and not its address.
            std::uint32_t found = call("_find_long", static_cast<std::uint32_t>(v[i]), scratch, n);
            ASSERT_NE(found, 0u) << v[i];
            EXPECT_EQ(static_cast<std::int32_t>(long_at(found)), v[i]);
        }
        for (std::int32_t missing : {-2147483647 - 1, 2147483647, 12345}) {
            // The random array might contain the number by chance, so the host checks first. For n
            // = 0 all three lookups run and must give a null pointer.
            if (!std::binary_search(v.begin(), v.end(), missing)) {
                EXPECT_EQ(call("_find_long", static_cast<std::uint32_t>(missing), scratch, n), 0u) << missing;
            }
        }
    }
}

TEST_P(KitLibc, QsortMovesRecordsOfAnOddSizeWhole)
{
    std::vector<std::uint8_t> records;
    const std::uint8_t keys[] = {9, 3, 7, 1, 8, 2, 6, 4, 5, 0};
    // The second and third bytes follow from the key: 9 gives 9, 27, 0xF6. compare_first_byte
    // never looks at them, so a swap that moved only part of a record would show up as a mismatch.
    for (std::uint8_t key : keys)
        records.insert(records.end(), {key, static_cast<std::uint8_t>(key * 3), static_cast<std::uint8_t>(~key)});
    k.poke(scratch, records);
    call("_sort_records3", scratch, 10);
    auto got = k.peek(scratch, records.size());
    // The keys are 0 to 9, once each, so after sorting record i must have key i.
    for (std::uint8_t i = 0; i < 10; ++i) {
        EXPECT_EQ(got[3 * i], i);
        EXPECT_EQ(got[3 * i + 1], static_cast<std::uint8_t>(i * 3));
        EXPECT_EQ(got[3 * i + 2], static_cast<std::uint8_t>(~i));
    }
}

// ---- setjmp and longjmp ----

TEST_P(KitLibc, LongjmpReturnsToSetjmpWithItsValue)
{
    // The driver adds 1000 for the single pass it made before the jump: 7 gives 1007 and -3 gives
    // 997. A result with another number of thousands would mean that setjmp's first return was
    // taken more than once or that the counter was lost.
    struct { std::int32_t value; int depth; std::int32_t result; } cases[] = {
        {7, 0, 1007}, {7, 5, 1007}, {-3, 2, 997}, {0, 3, 1001}, // 0 comes back as 1
        {32767, 1, 33767},
    };
    for (const auto& c : cases) {
        // The driver returns a long; call() checks that ER4..ER6 came back.
        EXPECT_EQ(static_cast<std::int32_t>(call("_jump_back", static_cast<std::uint32_t>(c.value), int_arg(c.depth))),
                  c.result)
            << c.value << " from depth " << c.depth;
    }
    // Only the build with 32-bit int can carry this value through longjmp; a 16-bit int would cut
    // 0x10000 to 0, which comes back as 1.
    if (!int16()) {
        // A 32-bit value whose low half is 0 is no 0.
        EXPECT_EQ(call("_jump_back", 0x10000, 2), 0x10000u + 1000);
    }
}

// ---- malloc, calloc, realloc, free ----

class KitHeap : public KitLibc {
protected:
    // Rounds _bss_end up to a multiple of 4, the alignment expected of blocks: an address ending
    // in 1 moves up by 3, one already aligned stays.
    std::uint32_t heap_start() { return (k.symbol("_bss_end") + 3) & ~3u; }
    // The value of the symbol _stack_reserve is itself the number of bytes kept for the stack, so
    // it is subtracted and not read from memory.
    std::uint32_t heap_end() { return stack_top - k.symbol("_stack_reserve"); }
};

// Tests of a derived fixture form a suite of their own and are not covered by KitLibc's
// instantiation; without this one the heap tests would not run.
INSTANTIATE_TEST_SUITE_P(IntSizes, KitHeap, ::testing::Values(program{"kit_libc", 16}, program{"kit_libc32", 32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KitHeap, BlocksAreAlignedApartAndInsideTheHeap)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    // The sizes include 0, for which this library must return a usable, distinct pointer instead
    // of null, and odd ones that call for rounding.
    for (std::uint32_t n : {1u, 10u, 0u, 3u, 64u, 7u}) {
        std::uint32_t p = call("_malloc", n);
        ASSERT_NE(p, 0u) << n;
        EXPECT_EQ(p % 4, 0u);
        EXPECT_GE(p, heap_start());
        EXPECT_LE(p + n, heap_end());
        for (auto [q, m] : blocks) {
            // Two blocks are apart when one ends at or before the start of the other. An empty
            // block counts as one byte, so it may not share its address with another.
            EXPECT_TRUE(p + std::max(n, 1u) <= q || q + std::max(m, 1u) <= p) << "blocks overlap";
        }
        blocks.push_back({p, n});
        // The block is entered first, so size() is its number from 1 on; that number fills it and
        // is what the loop at the end expects as i + 1.
        k.poke(p, std::vector<std::uint8_t>(n, static_cast<std::uint8_t>(blocks.size())));
    }
    // Every block still holds what was written to it.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(k.peek(blocks[i].first, blocks[i].second),
                  std::vector<std::uint8_t>(blocks[i].second, static_cast<std::uint8_t>(i + 1)));
}

TEST_P(KitHeap, FullHeapGivesNullWithEnomemAndFreedMemoryComesBackMerged)
{
    std::vector<std::uint32_t> blocks;
    clear_errno();
    for (;;) {
        std::uint32_t p = call("_malloc", 100);
        if (p == 0)
            break;
        ASSERT_LE(p + 100, heap_end());
        blocks.push_back(p);
        // Ends the test if malloc never reports a full heap, which would otherwise keep this loop
        // going.
        ASSERT_LT(blocks.size(), 100u);
    }
    EXPECT_EQ(errno_value(), 12);
    std::uint32_t room = heap_end() - heap_start();
    // Each block costs 104 bytes, 100 for the data and 4 for its header. A room of 3000 bytes
    // would hold 28 of them and leave 88 unused.
    EXPECT_EQ(blocks.size(), room / 104) << "the heap ended early";
    EXPECT_EQ(call("_calloc", 0x10000, 0x10001), 0u) << "overflowing n * size";
    // Added to a heap address, a size this close to 2^32 wraps round to a lower address, so a
    // limit check on the sum alone would wrongly accept it.
    EXPECT_EQ(call("_malloc", 0xFFFFFFF0u), 0u);
    // Free them all, in an order that leaves neighbours to merge.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        call("_free", blocks[i]);
    // The even blocks were freed first, so each of these now lies beside free space and has to
    // join with it, on both sides where there are two neighbours.
    for (std::size_t i = 1; i < blocks.size(); i += 2)
        call("_free", blocks[i]);
    call("_free", 0);
    // Everything but one 4-byte header: this fits only if the whole heap is a single free piece
    // again. Afterwards not even 4 bytes are left.
    std::uint32_t big = call("_malloc", room - 4);
    EXPECT_EQ(big, heap_start() + 4) << "the freed blocks were not merged"; // after its header
    EXPECT_EQ(call("_malloc", 4), 0u);
    call("_free", big);
}

TEST_P(KitHeap, FreedSpaceIsReusedAndCallocClears)
{
    // b is allocated second and stays in use, so the hole left by freeing a cannot merge with the
    // space behind b.
    std::uint32_t a = call("_malloc", 40), b = call("_malloc", 40);
    k.poke(b, bytes(std::string(40, 'b')));
    call("_free", a);
    std::uint32_t c = call("_malloc", 16);
    EXPECT_EQ(c, a) << "first fit reuses the hole";
    std::uint32_t d = call("_malloc", 16); // the rest of the split hole
    // The first part of the hole holds 16 bytes of data and the next block's header takes 4, which
    // puts d at a + 20.
    EXPECT_EQ(d, a + 20);
    // Fills the block with nonzero bytes before it is freed, so that calloc's zeros must come from
    // clearing and cannot be left over.
    k.poke(a, std::vector<std::uint8_t>(16, 0xEE));
    call("_free", c);
    std::uint32_t z = call("_calloc", 4, 4);
    EXPECT_EQ(z, a);
    EXPECT_EQ(k.peek(z, 16), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(k.peek(b, 40), bytes(std::string(40, 'b')));
}

TEST_P(KitHeap, ReallocGrowsInPlaceOrMovesKeepingTheData)
{
    std::uint32_t a = call("_realloc", 0, 8); // realloc(NULL, n) is malloc
    ASSERT_NE(a, 0u);
    k.poke(a, bytes("12345678"));
    std::uint32_t a2 = call("_realloc", a, 100); // the last block: grows at the break
    EXPECT_EQ(a2, a);
    EXPECT_EQ(k.peek(a, 8), bytes("12345678"));
    // Placed right behind a, this block keeps a from growing where it is, so the next realloc has
    // to move.
    std::uint32_t b = call("_malloc", 8);
    std::uint32_t a3 = call("_realloc", a, 200); // b is in the way: moves
    ASSERT_NE(a3, 0u);
    EXPECT_NE(a3, a);
    EXPECT_GE(a3, b + 8);
    EXPECT_EQ(k.peek(a3, 8), bytes("12345678"));
    // The block had grown to 100 bytes before it moved, so a request of that size fits the hole it
    // left, and first fit must choose it.
    EXPECT_EQ(call("_malloc", 100), a) << "the old place was not freed";
    EXPECT_EQ(call("_realloc", a3, 50), a3); // shrinking stays
    EXPECT_EQ(k.peek(a3, 8), bytes("12345678"));
    clear_errno();
    // The request is too large for the heap. The old block has to stay allocated with its data,
    // since the caller still owns it after a null result.
    EXPECT_EQ(call("_realloc", a3, 4000), 0u);
    EXPECT_EQ(errno_value(), 12);
    EXPECT_EQ(k.peek(a3, 8), bytes("12345678")) << "a failed realloc keeps the block";
    EXPECT_EQ(call("_realloc", a3, 0), 0u); // frees
    // Getting the same address again shows that realloc with size 0 released the block, so the
    // null result above was not a failure.
    EXPECT_EQ(call("_malloc", 50), a3);
}

TEST_P(KitHeap, TheHeapStopsShortOfTheStackInUse)
{
    // Half the room is refused while the driver holds 3000 bytes of stack and granted in the last
    // call without them, so the limit must follow the stack pointer at the time of the call. The
    // 64-byte request shows that small blocks still fit in between.
    std::uint32_t room = heap_end() - heap_start();
    // With 3000 bytes of stack in use, the heap cannot have its whole room.
    EXPECT_EQ(call("_malloc_with_stack_in_use", room / 2, 3000), 0u);
    EXPECT_NE(call("_malloc_with_stack_in_use", 64, 3000), 0u);
    EXPECT_NE(call("_malloc", room / 2), 0u);
}

// ---- the printf family ----

struct printf_case {
    // The two texts differ only for cases listed with PRINTF_INT_CASE, where the width of int
    // changes the output.
    const char* expected16;
    const char* expected32;
    // Kept for the failure message only; the arguments are dropped here, because the formatting
    // itself is done on the board.
    const char* format;
};

// The same list is expanded twice: here into table rows, in kit_libc.c into numbered comparisons
// inside format_case(). A row's position is the only link between the two, so both sides must
// include the list in the same order.
const printf_case printf_cases[] = {
#define PRINTF_CASE(expected, format, ...) {expected, expected, format},
#define PRINTF_INT_CASE(expected16, expected32, format, ...) {expected16, expected32, format},
#include "printf_cases.h"
#undef PRINTF_CASE
#undef PRINTF_INT_CASE
};

TEST_P(KitLibc, SnprintfFormatsEachCase)
{
    const std::uint32_t out = k.symbol("_format_out");
    int i = 0;
    for (const auto& c : printf_cases) {
        k.poke(out, std::vector<std::uint8_t>(80, '#'));
        std::string expected = int16() ? c.expected16 : c.expected32;
        std::int32_t n = static_cast<std::int32_t>(call("_format_case", int_arg(i)));
        EXPECT_EQ(string_at(out, 80), expected) << "case " << i << ": \"" << c.format << "\"";
        // snprintf returns the number of characters without the NUL.
        EXPECT_EQ(n, static_cast<std::int32_t>(expected.size())) << "case " << i << ": \"" << c.format << "\"";
        ++i;
    }
    // One index past the table must also be past the board's list; any other value would mean that
    // the image was built with more cases than this test.
    EXPECT_EQ(static_cast<std::int32_t>(call("_format_case", int_arg(i))), -1000) << "the case lists differ";
}

TEST_P(KitLibc, SnprintfStopsAtItsSizeAndCountsTheWholeText)
{
    const std::uint32_t out = k.symbol("_format_out");
    const std::string whole = "abcdef-12345";
    // The text has 12 characters: size 12 loses the last one to the NUL and 13 is the first that
    // holds it all. Size 1 leaves only a NUL and size 0 must write nothing, yet the return value
    // is 12 each time.
    for (std::uint32_t size : {0u, 1u, 2u, 7u, 12u, 13u, 40u}) {
        k.poke(out, std::vector<std::uint8_t>(80, '#'));
        EXPECT_EQ(int_result(call("_format_bounded", size)), 12) << "size " << size;
        auto got = k.peek(out, 20);
        std::string expected;
        if (size > 0)
            expected = whole.substr(0, std::min<std::size_t>(size - 1, whole.size())) + '\0';
        // The rest of the 20 bytes must still be filling: for size 7 that is "abcdef", a NUL and
        // 13 times '#'.
        expected += std::string(20 - expected.size(), '#');
        EXPECT_EQ(std::string(got.begin(), got.end()), expected) << "size " << size;
    }
    k.poke(out, std::vector<std::uint8_t>(80, '#'));
    EXPECT_EQ(int_result(call("_format_sprintf", 0)), 12);
    EXPECT_EQ(string_at(out, 80), "<  -7|ok |!>");
}

TEST_P(KitLibc, PrintfSendsOnSci1)
{
    // The serial channel has to be set up before the driver prints on it.
    ASSERT_TRUE(k.call("_sci1_init", int_arg(51)).returned); // 9600 baud at 16 MHz
    const std::string expected = "n=-12 s=ab x=BEEF\r\n";
    EXPECT_EQ(int_result(call("_print_sample", 0)), static_cast<std::int32_t>(expected.size()));
    // printf can return while its last character is still being shifted out, so the board runs on
    // before the received text is compared.
    k.run_for(40'000); // the last character on the line
    EXPECT_EQ(std::string(k.to_host.begin(), k.to_host.end()), expected);
}

} // namespace
