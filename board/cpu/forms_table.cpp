// THE instruction table of the H8/300H (advanced mode). One row per form:
//   pattern   nibbles of the encoding: 0-9A-F fixed, s/d/i/b a nibble of a
//             field, [....] four single bits (0, 1, field letter, or - for a
//             bit the decoder ignores, _ for a bit of field i that must be 0:
//             objdump takes Bcc with an odd displacement for no instruction). Fields: s = register of the first
//             operand, d = register of the second (or only) operand,
//             i = immediate / address / displacement, b = bit number.
//   mnemonic  as h8300-hms-objdump prints it
//   op, x     operation; x = condition of Bcc, constant of ADDS/INC etc.
//   size, operand kinds
//   states    I J K L M N of the manual: fetches, branch-address reads,
//             stack, byte data, word data, internal states
//   Y/U       Y: total confirmed; U: figure not yet checked against the
//             manual (h8-reference.md) -- correct it here.
// Totals below assume on-chip memory (2 states per access).
#include "exec.h"
#include "forms.h"

namespace h8 {

// Exception entries outside the instruction table (unconfirmed figures).
//                            I  J  K  L  M  N
const Timing reset_timing     {0, 2, 0, 0, 0, 4, false};
const Timing interrupt_timing {0, 2, 2, 0, 0, 4, false};

// Enters the handler chain when no Decoded record is at hand: it gets one from the Cpu and passes
// control to that record's handler. fetch is given nothing but c, so whatever selects the
// instruction must already be stored in c before this is called. The state counter and instruction
// count travel as arguments instead; they pass through unchanged, because charging an instruction
// is the handler's work. Until something stores them back, as exec_invalid does, the copies inside
// the Cpu may lag behind clk and ic.
void exec::dispatch_fetch(Cpu& c, std::uint64_t clk, std::uint64_t ic)
{
    // The record is held and passed on by reference, so it has to stay alive and unchanged for as
    // long as the handler reads its operands. Its fn must be set: a default-constructed Decoded
    // has a null fn, and the next line calls it without a test. Bytes that form no instruction
    // need no check here, since decode gives them a handler of their own and they take the same
    // path as a valid instruction.
    const Decoded& d = exec::Core::fetch(c);
    // Keep this call the last action of the function. An ExecFn also runs the instructions after
    // its own, so code placed below would wait until that whole run returned, not until one
    // instruction was done. It would also force this frame to stay on the stack meanwhile, where a
    // call in final position can be turned into a plain jump. A local object with a destructor
    // would have the same effect.
    d.fn(c, d, clk, ic);
}

// Handler for bytes that match no row of the table. It has the ExecFn signature, so a cached
// record can carry it like any other handler and the dispatch path needs no special case. It ends
// the run of instructions: it writes the running values back into the Cpu, reports through
// halt_invalid and dispatches nothing further. It adds nothing to clk or ic and does not use
// d.base, so no states are charged here. With clk = 1000 and ic = 50 on entry, the Cpu holds
// exactly 1000 and 50 when halt_invalid is called.
void exec_invalid(Cpu& c, const Decoded& d, std::uint64_t clk, std::uint64_t ic)
{
    // While handlers pass control to one another, the current state count lives in the clk
    // argument. This is where the chain stops, so the value has to go back into the Cpu; otherwise
    // the states carried in the argument would be lost, and anything that reads the clock
    // afterwards would see an older time.
    exec::Core::clock(c) = clk;
    // The instruction count is carried in the same way and needs the same write-back. Storing both
    // keeps the pair consistent: with one of them left out, the Cpu would show a time and a count
    // that belong to different points of the run.
    exec::Core::icount(c) = ic;
    // The program counter moves past the bad bytes, not to them. An invalid instruction is given a
    // length of 2, so one found at 0x1000 leaves pc at 0x1002. Code that wants the address of the
    // bad bytes must therefore not take it from pc; it follows from the record as d.next - d.len,
    // here 0x1002 - 2 = 0x1000.
    c.pc = d.next;
    // This has to follow the three stores. halt_invalid receives c and d but neither clk nor ic,
    // so the Cpu is the one place where it can find the current time and count, and a call made
    // earlier would show it the old ones. d goes along because it still describes the instruction
    // that failed, while pc has already moved on. No dispatch follows, so once this returns,
    // control goes back to whoever started the chain.
    exec::Core::halt_invalid(c, d);
}

namespace {
// Short names that keep the last column of the table one letter wide. The flag ends up in
// Timing::confirmed and nowhere else: F does not hand it to the handler template, so changing U to
// Y alters neither the states charged nor the choice of handler. The counts in a U row are used
// exactly like those in a Y row.
constexpr bool Y = true, U = false;
}

#define F(pat, mn, op, x, sz, k0, k1, I, J, KK, L, M, N, conf)                                   \
    Form{pat, mn, Op::op, Sz::sz, {K::k0, K::k1}, x, Timing{I, J, KK, L, M, N, conf},              \
         &exec::step<Op::op, Sz::sz, K::k0, K::k1, x, L, M, KK, J, exec::pattern_length(pat)>, 0, 0, 0, {}, {}, {}, {}}

// Gives access to the rows as written, with mask, value, len and the field positions still zero
// until the patterns have been compiled into them. That step is why the reference is not const.
// Other code should go through forms(), which promises compiled patterns: in an uncompiled row a
// mask of 0 compared with a value of 0 would accept any bytes. Keep the number of rows fixed at
// run time, because growing a vector can move its elements, and Decoded::form is a plain pointer
// to a Form.
std::vector<Form>& form_table()
{
    // Built on the first call, so it does not depend on the initialisation order of other files.
    // No two rows accept the same bytes, which leaves their order free; a new row must keep this.
    // Thus 0A 92 has the top bit of its second byte set and is add.l er1,er2, while 0A 09 is inc
    // r1l. The odd displacement in 47 05 breaks the _ bit of beq, so no row fits. Fixed bits must
    // lie in the first 8 bytes, which mask and value cover; the 10-byte forms have only address
    // bits beyond them.
    static std::vector<Form> t = {
        // pattern                              mnemonic  op  x  sz k0    k1    I  J  K  L  M  N      states
        // ---- MOV.B
        F("0C sd",                              "mov.b", MOV, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y), // 2
        F("F d ii",                             "mov.b", MOV, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y), // 2
        F("68 [0sss] d",                        "mov.b", MOV, 0, B, IND,  R8,   1, 0, 0, 1, 0, 0, U), // 4
        F("68 [1ddd] s",                        "mov.b", MOV, 0, B, R8,   IND,  1, 0, 0, 1, 0, 0, U), // 4
        F("6E [0sss] d iiii",                   "mov.b", MOV, 0, B, D16,  R8,   2, 0, 0, 1, 0, 0, U), // 6
        F("6E [1ddd] s iiii",                   "mov.b", MOV, 0, B, R8,   D16,  2, 0, 0, 1, 0, 0, U), // 6
        F("78 [-sss] 0 6A 2 d iiiiiiii",        "mov.b", MOV, 0, B, D24,  R8,   4, 0, 0, 1, 0, 0, U), // 10
        F("78 [-ddd] 0 6A A s iiiiiiii",        "mov.b", MOV, 0, B, R8,   D24,  4, 0, 0, 1, 0, 0, U), // 10
        F("6C [0sss] d",                        "mov.b", MOV, 0, B, PINC, R8,   1, 0, 0, 1, 0, 2, U), // 6
        F("6C [1ddd] s",                        "mov.b", MOV, 0, B, R8,   PDEC, 1, 0, 0, 1, 0, 2, U), // 6
        F("2 d ii",                             "mov.b", MOV, 0, B, A8,   R8,   1, 0, 0, 1, 0, 0, U), // 4
        F("3 s ii",                             "mov.b", MOV, 0, B, R8,   A8,   1, 0, 0, 1, 0, 0, U), // 4
        F("6A 0 d iiii",                        "mov.b", MOV, 0, B, A16,  R8,   2, 0, 0, 1, 0, 0, U), // 6
        F("6A 8 s iiii",                        "mov.b", MOV, 0, B, R8,   A16,  2, 0, 0, 1, 0, 0, U), // 6
        F("6A 2 d iiiiiiii",                    "mov.b", MOV, 0, B, A24,  R8,   3, 0, 0, 1, 0, 0, U), // 8
        F("6A A s iiiiiiii",                    "mov.b", MOV, 0, B, R8,   A24,  3, 0, 0, 1, 0, 0, U), // 8
        // ---- MOV.W (PUSH.W / POP.W are mov.w rn,@-er7 / mov.w @er7+,rn)
        F("0D sd",                              "mov.w", MOV, 0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("79 0 d iiii",                        "mov.w", MOV, 0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U), // 4
        F("69 [0sss] d",                        "mov.w", MOV, 0, W, IND,  R16,  1, 0, 0, 0, 1, 0, U),
        F("69 [1ddd] s",                        "mov.w", MOV, 0, W, R16,  IND,  1, 0, 0, 0, 1, 0, U),
        F("6F [0sss] d iiii",                   "mov.w", MOV, 0, W, D16,  R16,  2, 0, 0, 0, 1, 0, U),
        F("6F [1ddd] s iiii",                   "mov.w", MOV, 0, W, R16,  D16,  2, 0, 0, 0, 1, 0, U),
        F("78 [-sss] 0 6B 2 d iiiiiiii",        "mov.w", MOV, 0, W, D24,  R16,  4, 0, 0, 0, 1, 0, U),
        F("78 [-ddd] 0 6B A s iiiiiiii",        "mov.w", MOV, 0, W, R16,  D24,  4, 0, 0, 0, 1, 0, U),
        F("6D [0sss] d",                        "mov.w", MOV, 0, W, PINC, R16,  1, 0, 0, 0, 1, 2, U), // 6
        F("6D [1ddd] s",                        "mov.w", MOV, 0, W, R16,  PDEC, 1, 0, 0, 0, 1, 2, U), // 6
        F("6B 0 d iiii",                        "mov.w", MOV, 0, W, A16,  R16,  2, 0, 0, 0, 1, 0, U),
        F("6B 8 s iiii",                        "mov.w", MOV, 0, W, R16,  A16,  2, 0, 0, 0, 1, 0, U),
        F("6B 2 d iiiiiiii",                    "mov.w", MOV, 0, W, A24,  R16,  3, 0, 0, 0, 1, 0, U),
        F("6B A s iiiiiiii",                    "mov.w", MOV, 0, W, R16,  A24,  3, 0, 0, 0, 1, 0, U),
        // ---- MOV.L
        F("0F [1sss][0ddd]",                    "mov.l", MOV, 0, L, R32,  R32,  1, 0, 0, 0, 0, 0, Y),
        F("7A 0 [0ddd] iiiiiiii",               "mov.l", MOV, 0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U), // 6
        F("01 00 69 [0sss][0ddd]",              "mov.l", MOV, 0, L, IND,  R32,  2, 0, 0, 0, 2, 0, U), // 8
        F("01 00 69 [1ddd][0sss]",              "mov.l", MOV, 0, L, R32,  IND,  2, 0, 0, 0, 2, 0, U),
        F("01 00 6F [0sss][0ddd] iiii",         "mov.l", MOV, 0, L, D16,  R32,  3, 0, 0, 0, 2, 0, U), // 10
        F("01 00 6F [1ddd][0sss] iiii",         "mov.l", MOV, 0, L, R32,  D16,  3, 0, 0, 0, 2, 0, U),
        F("01 00 78 [-sss] 0 6B 2 [0ddd] iiiiiiii", "mov.l", MOV, 0, L, D24, R32, 5, 0, 0, 0, 2, 0, U), // 14
        F("01 00 78 [-ddd] 0 6B A [0sss] iiiiiiii", "mov.l", MOV, 0, L, R32, D24, 5, 0, 0, 0, 2, 0, U),
        F("01 00 6D [0sss][0ddd]",              "mov.l", MOV, 0, L, PINC, R32,  2, 0, 0, 0, 2, 2, U), // 10
        F("01 00 6D [1ddd][0sss]",              "mov.l", MOV, 0, L, R32,  PDEC, 2, 0, 0, 0, 2, 2, U),
        F("01 00 6B 0 [0ddd] iiii",             "mov.l", MOV, 0, L, A16,  R32,  3, 0, 0, 0, 2, 0, U), // 10
        F("01 00 6B 8 [0sss] iiii",             "mov.l", MOV, 0, L, R32,  A16,  3, 0, 0, 0, 2, 0, U),
        F("01 00 6B 2 [0ddd] iiiiiiii",         "mov.l", MOV, 0, L, A24,  R32,  4, 0, 0, 0, 2, 0, U), // 12
        F("01 00 6B A [0sss] iiiiiiii",         "mov.l", MOV, 0, L, R32,  A24,  4, 0, 0, 0, 2, 0, U),
        // ---- MOVFPE / MOVTPE (E-clock synchronisation not modelled)
        F("6A 4 d iiii",                        "movfpe", MOVFPE, 0, B, A16, R8, 2, 0, 0, 1, 0, 0, U),
        F("6A C s iiii",                        "movtpe", MOVTPE, 0, B, R8, A16, 2, 0, 0, 1, 0, 0, U),
        // ---- ADD / ADDS / ADDX
        F("8 d ii",                             "add.b", ADD, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("08 sd",                              "add.b", ADD, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        F("79 1 d iiii",                        "add.w", ADD, 0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U), // 4
        F("09 sd",                              "add.w", ADD, 0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("7A 1 [0ddd] iiiiiiii",               "add.l", ADD, 0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U), // 6
        F("0A [1sss][0ddd]",                    "add.l", ADD, 0, L, R32,  R32,  1, 0, 0, 0, 0, 0, Y),
        F("0B 0 [0ddd]",                        "adds",  ADDS, 1, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("0B 8 [0ddd]",                        "adds",  ADDS, 2, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("0B 9 [0ddd]",                        "adds",  ADDS, 4, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("9 d ii",                             "addx",  ADDX, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("0E sd",                              "addx",  ADDX, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        // ---- SUB / SUBS / SUBX
        F("18 sd",                              "sub.b", SUB, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        F("79 3 d iiii",                        "sub.w", SUB, 0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U),
        F("19 sd",                              "sub.w", SUB, 0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("7A 3 [0ddd] iiiiiiii",               "sub.l", SUB, 0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U),
        F("1A [1sss][0ddd]",                    "sub.l", SUB, 0, L, R32,  R32,  1, 0, 0, 0, 0, 0, Y),
        F("1B 0 [0ddd]",                        "subs",  SUBS, 1, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("1B 8 [0ddd]",                        "subs",  SUBS, 2, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("1B 9 [0ddd]",                        "subs",  SUBS, 4, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("B d ii",                             "subx",  SUBX, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("1E sd",                              "subx",  SUBX, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        // ---- INC / DEC
        F("0A 0 d",                             "inc",   INC, 1, B, NONE, R8,   1, 0, 0, 0, 0, 0, Y),
        F("0B 5 d",                             "inc.w", INC, 1, W, QUICK, R16, 1, 0, 0, 0, 0, 0, Y),
        F("0B D d",                             "inc.w", INC, 2, W, QUICK, R16, 1, 0, 0, 0, 0, 0, Y),
        F("0B 7 [0ddd]",                        "inc.l", INC, 1, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("0B F [0ddd]",                        "inc.l", INC, 2, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("1A 0 d",                             "dec.b", DEC, 1, B, NONE, R8,   1, 0, 0, 0, 0, 0, Y),
        F("1B 5 d",                             "dec.w", DEC, 1, W, QUICK, R16, 1, 0, 0, 0, 0, 0, Y), // 2
        F("1B D d",                             "dec.w", DEC, 2, W, QUICK, R16, 1, 0, 0, 0, 0, 0, Y),
        F("1B 7 [0ddd]",                        "dec.l", DEC, 1, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        F("1B F [0ddd]",                        "dec.l", DEC, 2, L, QUICK, R32, 1, 0, 0, 0, 0, 0, Y),
        // ---- CMP / NEG / DAA / DAS
        F("A d ii",                             "cmp.b", CMP, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("1C sd",                              "cmp.b", CMP, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        F("79 2 d iiii",                        "cmp.w", CMP, 0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U),
        F("1D sd",                              "cmp.w", CMP, 0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("7A 2 [0ddd] iiiiiiii",               "cmp.l", CMP, 0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U),
        F("1F [1sss][0ddd]",                    "cmp.l", CMP, 0, L, R32,  R32,  1, 0, 0, 0, 0, 0, Y),
        F("17 8 d",                             "neg.b", NEG, 0, B, NONE, R8,   1, 0, 0, 0, 0, 0, Y),
        F("17 9 d",                             "neg.w", NEG, 0, W, NONE, R16,  1, 0, 0, 0, 0, 0, Y),
        F("17 B [0ddd]",                        "neg.l", NEG, 0, L, NONE, R32,  1, 0, 0, 0, 0, 0, Y),
        F("0F 0 d",                             "daa",   DAA, 0, B, NONE, R8,   1, 0, 0, 0, 0, 0, Y),
        F("1F 0 d",                             "das",   DAS, 0, B, NONE, R8,   1, 0, 0, 0, 0, 0, Y),
        // ---- EXTU / EXTS / MULXU / MULXS / DIVXU / DIVXS
        F("17 5 d",                             "extu.w", EXTU, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("17 7 [0ddd]",                        "extu.l", EXTU, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("17 D d",                             "exts.w", EXTS, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("17 F [0ddd]",                        "exts.l", EXTS, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("50 sd",                              "mulxu.b", MULXU, 0, B, R8,  R16, 1, 0, 0, 0, 0, 12, Y), // 14
        F("52 s [0ddd]",                        "mulxu.w", MULXU, 0, W, R16, R32, 1, 0, 0, 0, 0, 20, U), // 22
        F("01 C0 50 sd",                        "mulxs.b", MULXS, 0, B, R8,  R16, 2, 0, 0, 0, 0, 12, U), // 16
        F("01 C0 52 s [0ddd]",                  "mulxs.w", MULXS, 0, W, R16, R32, 2, 0, 0, 0, 0, 20, U), // 24
        F("51 sd",                              "divxu.b", DIVXU, 0, B, R8,  R16, 1, 0, 0, 0, 0, 12, U), // 14
        F("53 s [0ddd]",                        "divxu.w", DIVXU, 0, W, R16, R32, 1, 0, 0, 0, 0, 20, U), // 22
        F("01 D0 51 sd",                        "divxs.b", DIVXS, 0, B, R8,  R16, 2, 0, 0, 0, 0, 12, U), // 16
        F("01 D0 53 s [0ddd]",                  "divxs.w", DIVXS, 0, W, R16, R32, 2, 0, 0, 0, 0, 20, U), // 24
        // ---- AND / OR / XOR / NOT
        F("E d ii",                             "and.b", AND, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("16 sd",                              "and.b", AND, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        F("79 6 d iiii",                        "and.w", AND, 0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U),
        F("66 sd",                              "and.w", AND, 0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("7A 6 [0ddd] iiiiiiii",               "and.l", AND, 0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U),
        F("01 F0 66 [0sss][0ddd]",              "and.l", AND, 0, L, R32,  R32,  2, 0, 0, 0, 0, 0, U), // 4
        F("C d ii",                             "or.b",  OR,  0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("14 sd",                              "or.b",  OR,  0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        F("79 4 d iiii",                        "or.w",  OR,  0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U),
        F("64 sd",                              "or.w",  OR,  0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("7A 4 [0ddd] iiiiiiii",               "or.l",  OR,  0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U),
        F("01 F0 64 [0sss][0ddd]",              "or.l",  OR,  0, L, R32,  R32,  2, 0, 0, 0, 0, 0, U),
        F("D d ii",                             "xor.b", XOR, 0, B, IMM,  R8,   1, 0, 0, 0, 0, 0, Y),
        F("15 sd",                              "xor.b", XOR, 0, B, R8,   R8,   1, 0, 0, 0, 0, 0, Y),
        F("79 5 d iiii",                        "xor.w", XOR, 0, W, IMM,  R16,  2, 0, 0, 0, 0, 0, U),
        F("65 sd",                              "xor.w", XOR, 0, W, R16,  R16,  1, 0, 0, 0, 0, 0, Y),
        F("7A 5 [0ddd] iiiiiiii",               "xor.l", XOR, 0, L, IMM,  R32,  3, 0, 0, 0, 0, 0, U),
        F("01 F0 65 [0sss][0ddd]",              "xor.l", XOR, 0, L, R32,  R32,  2, 0, 0, 0, 0, 0, U),
        F("17 0 d",                             "not.b", NOT, 0, B, NONE, R8,   1, 0, 0, 0, 0, 0, Y),
        F("17 1 d",                             "not.w", NOT, 0, W, NONE, R16,  1, 0, 0, 0, 0, 0, Y),
        F("17 3 [0ddd]",                        "not.l", NOT, 0, L, NONE, R32,  1, 0, 0, 0, 0, 0, Y),
        // ---- shifts and rotates (one bit)
        F("10 0 d",        "shll.b", SHLL, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("10 1 d",        "shll.w", SHLL, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("10 3 [0ddd]",   "shll.l", SHLL, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("10 8 d",        "shal.b", SHAL, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("10 9 d",        "shal.w", SHAL, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("10 B [0ddd]",   "shal.l", SHAL, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("11 0 d",        "shlr.b", SHLR, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("11 1 d",        "shlr.w", SHLR, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("11 3 [0ddd]",   "shlr.l", SHLR, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("11 8 d",        "shar.b", SHAR, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("11 9 d",        "shar.w", SHAR, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("11 B [0ddd]",   "shar.l", SHAR, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("12 0 d",        "rotxl.b", ROTXL, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("12 1 d",        "rotxl.w", ROTXL, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("12 3 [0ddd]",   "rotxl.l", ROTXL, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("12 8 d",        "rotl.b", ROTL, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("12 9 d",        "rotl.w", ROTL, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("12 B [0ddd]",   "rotl.l", ROTL, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("13 0 d",        "rotxr.b", ROTXR, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("13 1 d",        "rotxr.w", ROTXR, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("13 3 [0ddd]",   "rotxr.l", ROTXR, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        F("13 8 d",        "rotr.b", ROTR, 0, B, NONE, R8,  1, 0, 0, 0, 0, 0, Y),
        F("13 9 d",        "rotr.w", ROTR, 0, W, NONE, R16, 1, 0, 0, 0, 0, 0, Y),
        F("13 B [0ddd]",   "rotr.l", ROTR, 0, L, NONE, R32, 1, 0, 0, 0, 0, 0, Y),
        // ---- bit manipulation: register, @ern (7C/7D), @aa:8 (7E/7F).
        // Read-modify-write kinds on memory: 8 states; read-only kinds: 6.
#define BITS_RMW(mn, op, immop, regop)                                                           \
        F(immop " [0bbb] d",               mn, op, 0, B, BIT, R8,  1, 0, 0, 0, 0, 0, Y),          \
        F("7D [0ddd] 0 " immop " [0bbb] 0", mn, op, 0, B, BIT, IND, 2, 0, 0, 2, 0, 0, U),         \
        F("7F ii " immop " [0bbb] 0",      mn, op, 0, B, BIT, A8,  2, 0, 0, 2, 0, 0, U),          \
        F(regop " sd",                     mn, op, 0, B, R8,  R8,  1, 0, 0, 0, 0, 0, Y),          \
        F("7D [0ddd] 0 " regop " s 0",     mn, op, 0, B, R8,  IND, 2, 0, 0, 2, 0, 0, U),          \
        F("7F ii " regop " s 0",           mn, op, 0, B, R8,  A8,  2, 0, 0, 2, 0, 0, U)
        BITS_RMW("bset", BSET, "70", "60"),
        BITS_RMW("bnot", BNOT, "71", "61"),
        BITS_RMW("bclr", BCLR, "72", "62"),
        F("73 [0bbb] d",                   "btst", BTST, 0, B, BIT, R8,  1, 0, 0, 0, 0, 0, Y),
        F("7C [0ddd] 0 73 [0bbb] 0",       "btst", BTST, 0, B, BIT, IND, 2, 0, 0, 1, 0, 0, U),
        F("7E ii 73 [0bbb] 0",             "btst", BTST, 0, B, BIT, A8,  2, 0, 0, 1, 0, 0, U),
        F("63 sd",                         "btst", BTST, 0, B, R8,  R8,  1, 0, 0, 0, 0, 0, Y),
        F("7C [0ddd] 0 63 s 0",            "btst", BTST, 0, B, R8,  IND, 2, 0, 0, 1, 0, 0, U),
        F("7E ii 63 s 0",                  "btst", BTST, 0, B, R8,  A8,  2, 0, 0, 1, 0, 0, U),
#define BITS_1(mn, op, pre, inv, rwi, rwa, L)                                                    \
        F(pre " [" inv "bbb] d",                    mn, op, 0, B, BIT, R8,  1, 0, 0, 0, 0, 0, Y), \
        F(rwi " [0ddd] 0 " pre " [" inv "bbb] 0",   mn, op, 0, B, BIT, IND, 2, 0, 0, L, 0, 0, U), \
        F(rwa " ii " pre " [" inv "bbb] 0",         mn, op, 0, B, BIT, A8,  2, 0, 0, L, 0, 0, U)
        BITS_1("bld",   BLD,   "77", "0", "7C", "7E", 1),
        BITS_1("bild",  BILD,  "77", "1", "7C", "7E", 1),
        BITS_1("bst",   BST,   "67", "0", "7D", "7F", 2),
        BITS_1("bist",  BIST,  "67", "1", "7D", "7F", 2),
        BITS_1("band",  BAND,  "76", "0", "7C", "7E", 1),
        BITS_1("biand", BIAND, "76", "1", "7C", "7E", 1),
        BITS_1("bor",   BOR,   "74", "0", "7C", "7E", 1),
        BITS_1("bior",  BIOR,  "74", "1", "7C", "7E", 1),
        BITS_1("bxor",  BXOR,  "75", "0", "7C", "7E", 1),
        BITS_1("bixor", BIXOR, "75", "1", "7C", "7E", 1),
#undef BITS_1
#undef BITS_RMW
        // ---- branches: Bcc d:8 4 states, d:16 6 states, taken or not
#define BCC(c, hex, mn)                                                                          \
        F("4" hex " i [iii_]",      mn, BCC, c, N, NONE, PC8,  2, 0, 0, 0, 0, 0, Y),               \
        F("58 " hex "0 iii [iii_]", mn, BCC, c, N, NONE, PC16, 2, 0, 0, 0, 0, 2, Y)
        BCC(0, "0", "bra"), BCC(1, "1", "brn"), BCC(2, "2", "bhi"), BCC(3, "3", "bls"),
        BCC(4, "4", "bcc"), BCC(5, "5", "bcs"), BCC(6, "6", "bne"), BCC(7, "7", "beq"),
        BCC(8, "8", "bvc"), BCC(9, "9", "bvs"), BCC(10, "A", "bpl"), BCC(11, "B", "bmi"),
        BCC(12, "C", "bge"), BCC(13, "D", "blt"), BCC(14, "E", "bgt"), BCC(15, "F", "ble"),
#undef BCC
        F("55 ii",                  "bsr", BSR, 0, N, NONE, PC8,    2, 0, 2, 0, 0, 0, U), // 8
        F("5C 00 iiii",             "bsr", BSR, 0, N, NONE, PC16,   2, 0, 2, 0, 0, 2, U), // 10
        F("59 [0ddd] 0",            "jmp", JMP, 0, N, NONE, IND,    2, 0, 0, 0, 0, 0, U), // 4
        F("5A iiiiii",              "jmp", JMP, 0, N, NONE, JA24,   2, 0, 0, 0, 0, 2, U), // 6
        F("5B ii",                  "jmp", JMP, 0, N, NONE, MEMIND, 2, 2, 0, 0, 0, 2, U), // 10
        F("5D [0ddd] 0",            "jsr", JSR, 0, N, NONE, IND,    2, 0, 2, 0, 0, 0, Y), // 8
        F("5E iiiiii",              "jsr", JSR, 0, N, NONE, JA24,   2, 0, 2, 0, 0, 2, Y), // 10
        F("5F ii",                  "jsr", JSR, 0, N, NONE, MEMIND, 2, 2, 2, 0, 0, 0, Y), // 12
        F("54 70",                  "rts", RTS, 0, N, NONE, NONE,   2, 0, 2, 0, 0, 2, Y), // 10
        F("56 70",                  "rte", RTE, 0, N, NONE, NONE,   2, 0, 2, 0, 0, 2, U), // 10
        // ---- system control
        F("57 [00ii] 0",            "trapa", TRAPA, 0, N, NONE, IMM, 2, 2, 2, 0, 0, 4, U), // 16
        F("01 80",                  "sleep", SLEEP, 0, N, NONE, NONE, 1, 0, 0, 0, 0, 0, U),
        F("07 ii",                  "ldc", LDC, 0, B, IMM,  CCR, 1, 0, 0, 0, 0, 0, Y),
        F("03 0 s",                 "ldc", LDC, 0, B, R8,   CCR, 1, 0, 0, 0, 0, 0, Y),
        F("01 40 69 [0sss] 0",      "ldc", LDC, 0, W, IND,  CCR, 2, 0, 0, 0, 1, 0, U), // 6
        F("01 40 6F [0sss] 0 iiii", "ldc", LDC, 0, W, D16,  CCR, 3, 0, 0, 0, 1, 0, U), // 8
        F("01 40 78 [-sss] 0 6B 20 iiiiiiii", "ldc", LDC, 0, W, D24, CCR, 5, 0, 0, 0, 1, 0, U), // 12
        F("01 40 6D [0sss] 0",      "ldc", LDC, 0, W, PINC, CCR, 2, 0, 0, 0, 1, 2, U), // 8
        F("01 40 6B 00 iiii",       "ldc", LDC, 0, W, A16,  CCR, 3, 0, 0, 0, 1, 0, U), // 8
        F("01 40 6B 20 iiiiiiii",   "ldc", LDC, 0, W, A24,  CCR, 4, 0, 0, 0, 1, 0, U), // 10
        F("02 0 d",                 "stc", STC, 0, B, CCR,  R8,  1, 0, 0, 0, 0, 0, Y),
        F("01 40 69 [1ddd] 0",      "stc", STC, 0, W, CCR,  IND, 2, 0, 0, 0, 1, 0, U),
        F("01 40 6F [1ddd] 0 iiii", "stc", STC, 0, W, CCR,  D16, 3, 0, 0, 0, 1, 0, U),
        F("01 40 78 [-ddd] 0 6B A0 iiiiiiii", "stc", STC, 0, W, CCR, D24, 5, 0, 0, 0, 1, 0, U),
        F("01 40 6D [1ddd] 0",      "stc", STC, 0, W, CCR,  PDEC, 2, 0, 0, 0, 1, 2, U),
        F("01 40 6B 80 iiii",       "stc", STC, 0, W, CCR,  A16, 3, 0, 0, 0, 1, 0, U),
        F("01 40 6B A0 iiiiiiii",   "stc", STC, 0, W, CCR,  A24, 4, 0, 0, 0, 1, 0, U),
        F("06 ii",                  "andc", ANDC, 0, B, IMM, CCR, 1, 0, 0, 0, 0, 0, Y),
        F("04 ii",                  "orc",  ORC,  0, B, IMM, CCR, 1, 0, 0, 0, 0, 0, Y),
        F("05 ii",                  "xorc", XORC, 0, B, IMM, CCR, 1, 0, 0, 0, 0, 0, Y),
        F("00 00",                  "nop",  NOP,  0, N, NONE, NONE, 1, 0, 0, 0, 0, 0, Y),
        // ---- block transfer: 8 + 4n states (n bytes moved; the handler adds 2n)
        F("7B 5C 59 8F",            "eepmov.b", EEPMOVB, 0, B, NONE, NONE, 2, 0, 0, 2, 0, 0, U),
        F("7B D4 59 8F",            "eepmov.w", EEPMOVW, 0, B, NONE, NONE, 2, 0, 0, 2, 0, 0, U),
    };
    // Every call returns this same object, so what is filled into the rows once is seen by all
    // later callers and the patterns need compiling only once. Returning a copy instead would lose
    // those results and leave pointers to its rows dangling. The static lives until the program
    // ends, so references to it and pointers to its rows may be kept as long as the vector is not
    // resized.
    return t;
}

#undef F

} // namespace h8
