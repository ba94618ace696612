// The dispatch: a handler per instruction form (exec::step, instantiated by
// forms_table.cpp) runs the form's family (families.h), counts its states
// and runs the next instruction.
#pragma once

#include "core.h"
#include "cpu.h"
#include "families.h"
#include "forms.h"

#include <cstdint>

namespace h8::exec {

template <Op op, Op... ops> constexpr bool one_of = ((op == ops) || ...);

// The family of op.
template <Op op, Sz s, K k0, K k1, int X>
[[gnu::always_inline]] inline void run(Cpu& c, const Decoded& d)
{
    using O = Op;
    if constexpr (one_of<op, O::MOV, O::MOVFPE, O::MOVTPE>) mov<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::ADD, O::ADDX, O::SUB, O::SUBX, O::CMP>) add_sub<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::ADDS, O::SUBS>) adds_subs<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::INC, O::DEC>) inc_dec<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::NEG) neg<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::AND, O::OR, O::XOR>) logic<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::NOT) not_<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::SHLL, O::SHAL, O::SHLR, O::SHAR, O::ROTL, O::ROTR, O::ROTXL, O::ROTXR>)
        shift_rotate<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::EXTU, O::EXTS>) extend<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::DAA, O::DAS>) decimal<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::MULXU) mulxu<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::MULXS) mulxs<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::DIVXU, O::DIVXS>) divide<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::BSET, O::BCLR, O::BNOT, O::BTST, O::BLD, O::BILD, O::BST, O::BIST,
                              O::BAND, O::BIAND, O::BOR, O::BIOR, O::BXOR, O::BIXOR>)
        bit_op<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::BCC) branch<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::BSR) bsr<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::JMP, O::JSR>) jump<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::RTS) rts<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::RTE) rte<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::TRAPA) trapa<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::SLEEP) sleep<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::LDC) ldc<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::STC) stc<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::ANDC, O::ORC, O::XORC>) ccr_logic<op, s, k0, k1, X>(c, d);
    else if constexpr (op == O::NOP) nop<op, s, k0, k1, X>(c, d);
    else if constexpr (one_of<op, O::EEPMOVB, O::EEPMOVW>) eepmov<op, s, k0, k1, X>(c, d);
    else static_assert(op == O::INVALID, "an operation without a family");
}

// The cache entry of a branch's target (Decoded::jump: a byte distance).
inline const Decoded* jump_target(const Decoded& d)
{
    return reinterpret_cast<const Decoded*>(reinterpret_cast<const char*>(&d) + d.jump);
}

// Fetches the instruction at c.pc (through the predecode cache) and runs it.
[[gnu::noinline]] void dispatch_fetch(Cpu& c, std::uint64_t clk, std::uint64_t ic);

// One instruction with its states (L, M, KS, J: the table's access counts),
// then the next one (threaded dispatch: the call below is in tail position).
// The state counter and the instruction count travel in registers (clk, ic)
// and are written back to the Cpu before any device can see them (data
// accesses) and when the chain ends: at the Cpu's chain limit (run_until
// keeps that a short window ahead, so the chain stays shallow where the
// compiler does not turn the call into a jump; 0 ends it after this
// instruction).
template <Op op, Sz s, K k0, K k1, int X, int L, int M, int KS, int J, int LEN>
void step(Cpu& c, const Decoded& d, std::uint64_t clk, std::uint64_t ic)
{
    // Whatever may reach a device, the Bus or the run state sees the
    // counters (and the PC) in the Cpu.
    constexpr bool calls_out = L || M || KS || J || op == Op::SLEEP || op == Op::TRAPA ||
                               op == Op::EEPMOVB || op == Op::EEPMOVW;
    constexpr bool jumps = op == Op::BCC || op == Op::BSR || op == Op::JMP || op == Op::JSR ||
                           op == Op::RTS || op == Op::RTE || op == Op::TRAPA || op == Op::SLEEP;
    // The PC of an instruction that neither jumps nor calls out (and of
    // Bcc) is written only when the chain leaves the cache: nothing reads
    // it before.
    constexpr bool lazy_pc = !calls_out && !jumps;
    const Decoded* n;
    if constexpr (op == Op::BCC && !calls_out) {
        // Bcc writes the PC lazily too: only when the chain leaves the cache.
        clk += d.base;
        ++ic;
        bool taken = condition(X, Core::flags(c));
        if (taken) n = d.jump_ok ? jump_target(d) : nullptr;
        else n = &d + LEN;   // the caches end in empty entries
        if (clk >= Core::limit(c)) {
            c.pc = taken ? d.num : d.next;
            Core::clock(c) = clk;
            Core::icount(c) = ic;
            return;
        }
        if (n && n->fn) [[likely]] {
            n->fn(c, *n, clk, ic);
            return;
        }
        c.pc = taken ? d.num : d.next;
        dispatch_fetch(c, clk, ic);
        return;
    } else {
        if constexpr (!lazy_pc) c.pc = d.next;
        if constexpr (calls_out) {
            // Devices see the time of the fetches while the data accesses run.
            Core::clock(c) = clk + d.base;
            Core::icount(c) = ic;
            run<op, s, k0, k1, X>(c, d);
            clk = Core::clock(c) + unsigned(L) * Core::byte_cost(c) + unsigned(M) * Core::word_cost(c) +
                  unsigned(KS) * Core::stack_cost(c) + unsigned(J) * Core::vector_cost(c);
            ic = Core::icount(c);   // from memory: one register less kept across the access
        } else {
            run<op, s, k0, k1, X>(c, d);
            clk += d.base;
        }
        ++ic;
        if (clk >= Core::limit(c)) {
            if constexpr (lazy_pc) c.pc = d.next;
            Core::clock(c) = clk;
            Core::icount(c) = ic;
            return;
        }
        // A device that moved the PC during an access (reset, interrupt)
        // has set the chain limit to 0 and ended the chain above.
        n = nullptr;
        if constexpr (!jumps) {
            // The next instruction's entry follows in the cache, LEN entries on.
            n = &d + LEN;
        } else if constexpr (op == Op::BSR || k1 == K::JA24) {   // JMP, JSR @aa:24
            if (d.jump_ok) n = jump_target(d);
        }
    }
    if (n && n->fn) [[likely]] {
        n->fn(c, *n, clk, ic);
        return;
    }
    // Out of line, so that the handler itself calls nothing but its
    // successor and needs no registers saved.
    if constexpr (lazy_pc) c.pc = d.next;
    dispatch_fetch(c, clk, ic);
}

// Length in bytes of an instruction form from its pattern (as decode.cpp
// reads it: a nibble per character, a bit per character inside [...]).
constexpr int pattern_length(const char* p)
{
    int bits = 0;
    bool in = false;
    for (; *p; ++p) {
        if (*p == '[') in = true;
        else if (*p == ']') in = false;
        else if (*p != ' ') bits += in ? 1 : 4;
    }
    return bits / 8;
}

} // namespace h8::exec
