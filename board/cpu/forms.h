// The instruction forms of the H8/300H: one table (forms_table.cpp) describes
// every form once -- bit pattern, operands, size, execution states -- and
// drives the decoder, the execution and the disassembler.
#pragma once

#include <cstdint>
#include <vector>

namespace h8 {

class Cpu;
struct Decoded;

// The longest instruction form (MOV.L, LDC and STC with @(d:24,ERn)).
inline constexpr unsigned max_instruction_bytes = 10;

// Runs the instruction d with the state counter and instruction count at
// clk and ic, and the instructions after it (see exec::step).
using ExecFn = void (*)(Cpu&, const Decoded&, std::uint64_t clk, std::uint64_t ic);

enum class Op : std::uint8_t {
    MOV, MOVFPE, MOVTPE, ADD, ADDX, ADDS, SUB, SUBX, SUBS, INC, DEC, CMP, NEG, DAA, DAS,
    EXTU, EXTS, MULXU, MULXS, DIVXU, DIVXS, AND, OR, XOR, NOT,
    SHLL, SHAL, SHLR, SHAR, ROTL, ROTR, ROTXL, ROTXR,
    BSET, BCLR, BNOT, BTST, BLD, BILD, BST, BIST, BAND, BIAND, BOR, BIOR, BXOR, BIXOR,
    BCC, BSR, JMP, JSR, RTS, RTE, TRAPA, SLEEP, LDC, STC, ANDC, ORC, XORC, NOP,
    EEPMOVB, EEPMOVW, INVALID
};

enum class Sz : std::uint8_t { N, B, W, L };

// Operand kinds. The first operand takes its register from pattern field s,
// the second from field d; numbers come from field i, bit numbers from b.
enum class K : std::uint8_t {
    NONE,
    R8, R16, R32,        // rnh/rnl, rn/en, ern
    IMM,                 // #xx of the form's size (8-bit when size N)
    BIT,                 // #b, bit number 0..7
    QUICK,               // #1/#2/#4 held in the opcode (form's x)
    CCR,
    IND, PINC, PDEC,     // @ern, @ern+, @-ern
    D16, D24,            // @(d:16,ern), @(d:24,ern)
    A8, A16, A24,        // @aa:8, @aa:16, @aa:24 (data, 32-bit field)
    JA24,                // @aa:24 of jmp/jsr (24-bit field)
    MEMIND,              // @@aa:8
    PC8, PC16            // d:8, d:16 from the end of the instruction
};

// Execution states: I instruction fetches, J branch-address reads, K stack
// accesses, L byte data, M word data accesses, N internal states.
// confirmed = false marks figures not yet checked against the manual.
struct Timing {
    std::uint8_t I, J, K, L, M, N;
    bool confirmed;
};

struct Field {
    std::uint8_t start = 0, width = 0;   // bit position from the first byte's MSB
};

struct Form {
    const char* pattern;
    const char* mnemonic;
    Op op;
    Sz size;
    K k[2];
    int x;            // condition of Bcc, constant of QUICK forms
    Timing t;
    ExecFn exec;
    // Filled from the pattern when the table is first used.
    std::uint64_t mask, value;   // over the first 8 bytes, big-endian
    std::uint8_t len;
    Field fs, fd, fi, fb;
};

// One instruction ready to run (cached per address).
struct Decoded {
    ExecFn fn = nullptr;
    std::uint32_t num = 0;    // immediate / effective address / branch target
    std::uint32_t next = 0;   // address after the instruction
    std::uint16_t base = 0;   // I * fetch cost + N
    std::uint8_t len = 0, rs = 0, rd = 0, bit = 0;
    bool jump_ok = false;     // cached branch whose target entry is `jump` bytes away
    std::int32_t jump = 0;
    const Form* form = nullptr;
    // Byte offsets in Cpu::er (little-endian host) of the byte and word
    // registers named by rs and rd: [0] for rs, [1] for rd.
    std::uint8_t o8[2] = {}, o16[2] = {};
    std::uint8_t r32[2] = {};   // the long registers: rs & 7, rd & 7
};

// Offset of byte register n (RnH is byte 1 of ERn, RnL byte 0) and of word
// register n (En is bytes 2-3) in the bytes of a little-endian ERn array.
constexpr unsigned r8_offset(unsigned n) { return (n & 7) * 4 + ((~n >> 3) & 1); }
constexpr unsigned r16_offset(unsigned n) { return (n & 7) * 4 + ((n >> 2) & 2); }

// States of the exception entries that no instruction form covers (in
// forms_table.cpp with the table): the reset (vector read) and an interrupt
// (stack frame and vector read). Both unconfirmed.
extern const Timing reset_timing;
extern const Timing interrupt_timing;

// The table, with patterns compiled.
const std::vector<Form>& forms();

// Finds the form of the instruction whose first bytes are in p (n bytes
// available; missing bytes count as 0). nullptr if the bytes are no
// instruction or the instruction is longer than n.
const Form* match_form(const std::uint8_t* p, std::size_t n);
// Value of a field of the instruction at p.
std::uint32_t field_value(const std::uint8_t* p, Field f);
// Fills d for the instruction at p located at addr (d.base from the table
// with the given fetch cost per word; the data access counts come with the
// form's handler). An invalid instruction gets
// the INVALID handler and len 2.
void decode(Decoded& d, const std::uint8_t* p, std::size_t n, std::uint32_t addr,
            unsigned fetch_word_states);

} // namespace h8
