// Results and flags of every instruction family on the edge values.
// Each case runs one instruction with ER1 = a (source) and ER2 = b
// (destination) and checks ER2 and the whole CCR afterwards.
#include "machine.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of single instructions through the CPU, each row becoming a separate test. A row
// holds the machine code, the registers and CCR to start from, and the exact ER2 and CCR to
// expect. The parameterised test builds a new Machine for the row, loads the code, sets the
// inputs, steps once and compares, so rows share no state and may run in any order. The test names
// come from the row's text and its position, so a new case needs only a new row, while inserting
// one in the middle renames those after it.
constexpr std::uint8_t H = h8::CCR_H, N = h8::CCR_N, Z = h8::CCR_Z, V = h8::CCR_V, C = h8::CCR_C;

// The rows fill these fields by position, so the order here must match the table. Swapping two
// fields of the same type, such as a and b, would still compile and quietly change what is tested.
struct Case {
    // Free text, which need not be unique or a valid identifier: case_name() turns it into a legal
    // test name.
    const char* name;
    // Hex bytes of one whole instruction, with any prefix and immediate. The register fields must
    // select ER1 as source and ER2 as destination to fit the checks: in "08 9A" the 9 is r1l and
    // the A is r2l, while in the word form "09 1A" the A is e2.
    const char* code;
    // Full 32-bit register values even for byte and word instructions, so bits outside the operand
    // can be given a pattern and checked afterwards. Rows with an immediate or a single operand
    // leave a at 0.
    std::uint32_t a, b;
    // Chosen to tell a flag that is kept from one that is written. The two addx rows both compute
    // 0xFF + 0 + C = 0x00, and differ only in Z on entry: it stays set in the first and clear in
    // the second.
    std::uint8_t ccr_in;
    // The whole register, not just the operand: adding 1 to the low byte of 0x12345602 must give
    // 0x12345603. For compares and bit tests, which write no register, it equals b.
    std::uint32_t result;   // ER2 afterwards
    // The exact CCR, so flags the instruction leaves alone must be listed too: mulxu.b enters with
    // N and Z set and expects both again. The flag expressions have type int and fit a byte field
    // in a braced list only because they are constants.
    std::uint8_t ccr_out;
};

// Division leaves the remainder in the upper half and the quotient in the lower: 0x0107 / 2 is
// 0x83 remainder 1, giving 0x0183. In the signed form the remainder takes the dividend's sign:
// 0xFFF9 is -7, so dividing by 2 gives -3 remainder -1, or 0xFFFD, and dividing by -2 gives 3
// remainder -1, or 0xFF03. A register bit number counts modulo 8, so 0x0B selects bit 3 and bset
// yields 0x08.
const Case cases[] = {
    // ADD: half carry out of bit 3/11/27, carry, overflow
    {"add.b sign change",   "08 9A", 0x01, 0x7F, 0, 0x7F ^ 0x7F ^ 0x80, H | N | V},
    {"add.b carry to zero", "08 9A", 0x01, 0xFF, 0, 0x00, H | Z | C},
    {"add.b zero",          "08 9A", 0x00, 0x00, 0, 0x00, Z},
    {"add.b keeps upper",   "08 9A", 0x01, 0x12345602, 0, 0x12345603, 0},
    {"add.b #imm",          "8A FF", 0, 0x01, 0, 0x00, H | Z | C},
    {"add.w sign change",   "09 12", 0x0001, 0x7FFF, 0, 0x8000, H | N | V},
    {"add.w carry",         "09 12", 0x0001, 0xFFFF, 0, 0x0000, H | Z | C},
    {"add.w half carry",    "09 12", 0x0800, 0x0800, 0, 0x1000, H},
    {"add.w e register",    "09 1A", 0x0001, 0xFFFF0000, 0, 0x00000000, H | Z | C},
    {"add.w #imm",          "79 12 80 00", 0, 0x8000, 0, 0x0000, Z | V | C},
    {"add.l half carry",    "0A 92", 1, 0x0FFFFFFF, 0, 0x10000000, H},
    {"add.l carry",         "0A 92", 1, 0xFFFFFFFF, 0, 0, H | Z | C},
    {"add.l overflow",      "0A 92", 1, 0x7FFFFFFF, 0, 0x80000000, H | N | V},
    {"add.l #imm",          "7A 12 80 00 00 00", 0, 0x80000000, 0, 0, Z | V | C},
    // ADDX/SUBX: Z kept when the result is 0, cleared otherwise
    {"addx zero keeps Z",   "0E 9A", 0x00, 0xFF, C | Z, 0x00, H | Z | C},
    {"addx zero no Z",      "0E 9A", 0x00, 0xFF, C, 0x00, H | C},
    {"addx nonzero clears", "9A 01", 0, 0x01, Z, 0x02, 0},
    {"subx borrow",         "1E 9A", 0x00, 0x00, C | Z, 0xFF, H | N | C},
    {"subx #imm keeps Z",   "BA 00", 0, 0x01, C | Z, 0x00, Z},
    // SUB/CMP: dst - src
    {"sub.b borrow",        "18 9A", 0x01, 0x00, 0, 0xFF, H | N | C},
    {"sub.b overflow",      "18 9A", 0x01, 0x80, 0, 0x7F, H | V},
    {"sub.w half borrow",   "19 12", 0x0001, 0x1000, 0, 0x0FFF, H},
    {"sub.w #imm",          "79 32 00 01", 0, 0x0001, 0, 0, Z},
    {"sub.l borrow",        "1A 92", 1, 0, 0, 0xFFFFFFFF, H | N | C},
    {"sub.l #imm overflow", "7A 32 00 00 00 01", 0, 0x80000000, 0, 0x7FFFFFFF, H | V},
    {"cmp.b equal",         "1C 9A", 5, 5, 0, 5, Z},
    {"cmp.b #imm less",     "AA 06", 0, 5, 0, 5, H | N | C},
    {"cmp.w #imm",          "79 22 80 00", 0, 0x7FFF, 0, 0x7FFF, N | V | C},
    {"cmp.l",               "1F 92", 0x80000000, 0, 0, 0, N | V | C},
    {"cmp.l #imm",          "7A 22 00 00 00 01", 0, 1, 0, 1, Z},
    // H is the borrow out of bit 3/11/27 (bit 4/12/28 of a ^ b ^ result),
    // not the borrow into it
    {"sub.b borrow from bit 4", "18 9A", 0x08, 0x10, 0, 0x08, H},
    {"sub.b borrow to bit 3",   "18 9A", 0x06, 0x0C, 0, 0x06, 0},
    {"sub.w borrow from bit 12", "19 12", 0x0800, 0x1000, 0, 0x0800, H},
    {"sub.w borrow to bit 11",  "19 12", 0x0600, 0x0C00, 0, 0x0600, 0},
    {"sub.l borrow from bit 28", "1A 92", 0x08000000, 0x10000000, 0, 0x08000000, H},
    {"sub.l borrow to bit 27",  "1A 92", 0x06000000, 0x0C000000, 0, 0x06000000, 0},
    {"cmp.b borrow from bit 4", "1C 9A", 0x08, 0x10, 0, 0x10, H},
    {"cmp.w borrow to bit 11",  "1D 12", 0x0600, 0x0C00, H, 0x0C00, 0},
    {"cmp.l borrow from bit 28", "1F 92", 0x08000000, 0x10000000, 0, 0x10000000, H},
    // NEG
    {"neg.b 0x80",          "17 8A", 0, 0x80, 0, 0x80, N | V | C},
    {"neg.b zero",          "17 8A", 0, 0x00, C, 0x00, Z},
    {"neg.b one",           "17 8A", 0, 0x01, 0, 0xFF, H | N | C},
    {"neg.w",               "17 92", 0, 0x8000, 0, 0x8000, N | V | C},
    {"neg.l",               "17 B2", 0, 1, 0, 0xFFFFFFFF, H | N | C},
    // INC/DEC: N Z V, H and C kept
    {"inc.b overflow",      "0A 0A", 0, 0x7F, H | C, 0x80, H | N | V | C},
    {"inc.b wrap",          "0A 0A", 0, 0xFF, 0, 0x00, Z},
    {"inc.w #2",            "0B D2", 0, 0x7FFE, 0, 0x8000, N | V},
    {"inc.l #1",            "0B 72", 0, 0xFFFFFFFF, 0, 0, Z},
    {"dec.b",               "1A 0A", 0, 0x80, 0, 0x7F, V},
    {"dec.w #1 to -1",      "1B 52", 0, 0x0000, C, 0xFFFF, N | C},
    {"dec.w #1 overflow",   "1B 52", 0, 0x8000, 0, 0x7FFF, V},
    {"dec.w #1 zero",       "1B 52", 0, 0x0001, 0, 0x0000, Z},
    {"dec.l #2",            "1B F2", 0, 1, 0, 0xFFFFFFFF, N},
    // ADDS/SUBS: no flags
    {"adds #4",             "0B 92", 0, 0xFFFFFFFE, N | Z | V | C, 2, N | Z | V | C},
    {"adds #1",             "0B 02", 0, 0x00FFFFFF, 0, 0x01000000, 0},
    {"subs #2",             "1B 82", 0, 0, Z, 0xFFFFFFFE, Z},
    // logic: N Z, V cleared, C kept
    {"and.b zero",          "16 9A", 0xF0, 0x0F, V | C, 0x00, Z | C},
    {"and.b #imm",          "EA 80", 0, 0xFF, 0, 0x80, N},
    {"and.w #imm",          "79 62 0F 0F", 0, 0xFFFF, 0, 0x0F0F, 0},
    {"and.l",               "01 F0 66 12", 0xFFFF0000, 0xF0F0F0F0, 0, 0xF0F00000, N},
    {"or.w",                "64 12", 0x8000, 0x0001, 0, 0x8001, N},
    {"or.b #imm",           "CA 00", 0, 0x00, V, 0x00, Z},
    {"or.l #imm",           "7A 42 00 00 00 01", 0, 0x80000000, 0, 0x80000001, N},
    {"xor.l",               "01 F0 65 12", 0x7FFFFFFF, 0xFFFFFFFF, 0, 0x80000000, N},
    {"xor.b #imm",          "DA FF", 0, 0xFF, 0, 0x00, Z},
    {"not.b",               "17 0A", 0, 0xFF, 0, 0x00, Z},
    {"not.w",               "17 12", 0, 0x7FFF, 0, 0x8000, N},
    {"not.l",               "17 32", 0, 0, 0, 0xFFFFFFFF, N},
    // shifts and rotates: C = bit out, V = 0 except SHAL
    {"shal.b sign change",  "10 8A", 0, 0x40, 0, 0x80, N | V},
    {"shal.b carry",        "10 8A", 0, 0x80, 0, 0x00, Z | V | C},
    {"shal.w",              "10 92", 0, 0xC000, 0, 0x8000, N | C},
    {"shal.l",              "10 B2", 0, 0x40000000, 0, 0x80000000, N | V},
    {"shll.b",              "10 0A", 0, 0x80, V, 0x00, Z | C},
    {"shll.l",              "10 32", 0, 0x80000000, 0, 0, Z | C},
    {"shar.b",              "11 8A", 0, 0x81, 0, 0xC0, N | C},
    {"shar.w",              "11 92", 0, 0x8000, 0, 0xC000, N},
    {"shar.l",              "11 B2", 0, 0x00000001, 0, 0, Z | C},
    {"shlr.b",              "11 0A", 0, 0x01, 0, 0x00, Z | C},
    {"shlr.w",              "11 12", 0, 0x8000, 0, 0x4000, 0},
    {"shlr.l",              "11 32", 0, 0xFFFFFFFF, 0, 0x7FFFFFFF, C},
    {"rotl.b",              "12 8A", 0, 0x80, 0, 0x01, C},
    {"rotl.w",              "12 92", 0, 0x4000, C, 0x8000, N},
    {"rotl.l",              "12 B2", 0, 0x80000000, 0, 1, C},
    {"rotr.b",              "13 8A", 0, 0x01, 0, 0x80, N | C},
    {"rotr.l",              "13 B2", 0, 0x00000002, C, 0x00000001, 0},
    {"rotxl.b C=0",         "12 0A", 0, 0x80, 0, 0x00, Z | C},
    {"rotxl.b C=1",         "12 0A", 0, 0x00, C, 0x01, 0},
    {"rotxl.l",             "12 32", 0, 0x80000000, C, 1, C},
    {"rotxr.w",             "13 12", 0, 0x0001, C, 0x8000, N | C},
    {"rotxr.b",             "13 0A", 0, 0x01, 0, 0x00, Z | C},
    // EXTU/EXTS
    {"extu.w",              "17 52", 0, 0xFF80, N, 0x0080, 0},
    {"extu.w zero",         "17 52", 0, 0x1200, 0, 0x0000, Z},
    {"exts.w",              "17 D2", 0, 0x0080, 0, 0xFF80, N},
    {"exts.l",              "17 F2", 0, 0x00008000, 0, 0xFFFF8000, N},
    {"extu.l",              "17 72", 0, 0xFFFF0000, 0, 0, Z},
    // MULXU (no flags) / MULXS (N, Z)
    {"mulxu.b",             "50 92", 0xFF, 0x12FF, N | Z, 0xFE01, N | Z},
    {"mulxu.w",             "52 12", 0xFFFF, 0x1234FFFF, 0, 0xFFFE0001, 0},
    {"mulxs.b",             "01 C0 50 92", 0xFF, 0x00FF, 0, 0x0001, 0},
    {"mulxs.b negative",    "01 C0 50 92", 0x01, 0x0080, 0, 0xFF80, N},
    {"mulxs.b zero",        "01 C0 50 92", 0x00, 0x0080, N, 0x0000, Z},
    {"mulxs.w",             "01 C0 52 12", 0x8000, 0x00008000, 0, 0x40000000, 0},
    {"mulxs.w negative",    "01 C0 52 12", 0xFFFF, 0x00000002, 0, 0xFFFFFFFE, N},
    // DIVXU: N from the divisor, Z when it is 0 (destination kept)
    {"divxu.b",             "51 92", 0x02, 0x0107, 0, 0x0183, 0},
    {"divxu.b neg divisor", "51 92", 0x80, 0x0107, 0, 0x0702, N},
    {"divxu.b by zero",     "51 92", 0x00, 0x0107, 0, 0x0107, Z},
    {"divxu.w",             "53 12", 0x0010, 0x00010005, 0, 0x00051000, 0},
    {"divxu.w by zero",     "53 12", 0x0000, 0x12345678, 0, 0x12345678, Z},
    // DIVXS: N from the quotient
    {"divxs.b",             "01 D0 51 92", 0x02, 0xFFF9, 0, 0xFFFD, N},
    {"divxs.b positive",    "01 D0 51 92", 0xFE, 0xFFF9, 0, 0xFF03, 0},
    {"divxs.b by zero",     "01 D0 51 92", 0x00, 0x0010, 0, 0x0010, Z},
    {"divxs.w",             "01 D0 53 12", 0xFFFF, 0xFFFFFFF8, 0, 0x00000008, 0},
    {"divxs.w overflow",    "01 D0 53 12", 0xFFFF, 0x80000000, 0, 0x00000000, 0},
    // DAA/DAS: decimal adjust
    {"daa low",             "0F 0A", 0, 0x0A, 0, 0x10, 0},
    {"daa carry",           "0F 0A", 0, 0x9A, 0, 0x00, Z | C},
    {"daa half",            "0F 0A", 0, 0x12, H, 0x18, H},
    {"das half",            "1F 0A", 0, 0x0F, H, 0x09, H},
    {"das carry",           "1F 0A", 0, 0xF0, C, 0x90, N | C},
    // MOV: N Z, V cleared, C kept
    {"mov.b",               "0C 9A", 0x80, 0x1234FF00, V | C, 0x1234FF80, N | C},
    {"mov.w #0",            "79 02 00 00", 0, 0x1234, 0, 0x0000, Z},
    {"mov.l",               "0F 92", 0x80000000, 0, Z, 0x80000000, N},
    {"mov.b #imm r2h",      "F2 A5", 0, 0x1234, 0, 0xA534, N},
    // bit operations
    {"bset #3",             "70 3A", 0, 0x00, 0, 0x08, 0},
    {"bset reg bit",        "60 9A", 0x0B, 0x00, 0, 0x08, 0},
    {"bclr #7",             "72 7A", 0, 0xFF, N, 0x7F, N},
    {"bclr reg",            "62 9A", 0x07, 0xFF, 0, 0x7F, 0},
    {"bnot #0",             "71 0A", 0, 0x01, 0, 0x00, 0},
    {"btst set",            "73 7A", 0, 0x80, Z, 0x80, 0},
    {"btst clear",          "73 7A", 0, 0x00, 0, 0x00, Z},
    {"btst reg",            "63 9A", 0x01, 0x02, 0, 0x02, 0},
    {"bld",                 "77 0A", 0, 0x01, 0, 0x01, C},
    {"bild",                "77 8A", 0, 0x01, C, 0x01, 0},
    {"bst",                 "67 1A", 0, 0x00, C, 0x02, C},
    {"bist",                "67 9A", 0, 0xFF, C, 0xFD, C},
    {"band",                "76 0A", 0, 0x00, C, 0x00, 0},
    {"biand",               "76 8A", 0, 0x00, C, 0x00, C},
    {"bor",                 "74 0A", 0, 0x01, 0, 0x01, C},
    {"bior",                "74 8A", 0, 0x01, 0, 0x01, 0},
    {"bxor",                "75 0A", 0, 0x01, C, 0x01, 0},
    {"bixor",               "75 8A", 0, 0x01, C, 0x01, C},
    // CCR
    {"andc",                "06 7F", 0, 0, 0xFF, 0, 0x7F},
    {"orc",                 "04 80", 0, 0, 0x00, 0, 0x80},
    {"xorc",                "05 05", 0, 0, 0x01, 0, 0x04},
    {"ldc #imm",            "07 2A", 0, 0, 0x80, 0, 0x2A},
    {"ldc reg",             "03 09", 0x41, 0, 0x80, 0, 0x41},
    {"stc reg",             "02 0A", 0, 0x1200, 0x8B, 0x128B, 0x8B},
};

// Carries only the row type; the machine is a local of the test body, so nothing passes from one
// row to the next.
class Semantics : public ::testing::TestWithParam<Case> {};

TEST_P(Semantics, ResultAndFlags)
{
    const Case& c = GetParam();
    Machine m;
    m.load(0x1000, c.code);
    // The registers and CCR are set after the load, so whatever the setup left in them cannot
    // reach the instruction.
    m.cpu.er[1] = c.a;
    m.cpu.er[2] = c.b;
    m.cpu.ccr = c.ccr_in;
    // One step covers a prefixed instruction as well: "01 F0 66 12" is a single and.l.
    m.cpu.step();
    // Needed because some rows expect no change at all, such as biand with C set. If the code
    // halted as invalid, ER2 and CCR would still match there, and only this check would fail.
    EXPECT_EQ(m.cpu.state(), h8::CpuState::running);
    EXPECT_EQ(m.cpu.er[2], c.result) << std::hex << m.cpu.er[2];
    // The casts make a failure print numbers; an 8-bit value would be printed as a character.
    EXPECT_EQ(int(m.cpu.ccr), int(c.ccr_out)) << std::hex << int(m.cpu.ccr);
    EXPECT_EQ(m.cpu.er[1], c.a);   // the source is not changed
}

// Builds the test name from the row's text and index. Row 4, "add.b #imm", becomes add_b__imm_4.
std::string case_name(const ::testing::TestParamInfo<Case>& i)
{
    std::string s;
    // GoogleTest accepts only ASCII letters, digits and underscores here, so dots, spaces, # and =
    // become underscores. The cast matters because isalnum() is undefined for negative char
    // values.
    for (const char* p = i.param.name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // The index keeps names unique, which GoogleTest requires, even when two texts differ only in
    // punctuation.
    return s + "_" + std::to_string(i.index);
}

// Without the last argument the tests would be named by index alone. The rows are copied, which is
// fine for the name and code pointers, since they point to string literals.
INSTANTIATE_TEST_SUITE_P(Cpu, Semantics, ::testing::ValuesIn(cases), case_name);

} // namespace
