// The instruction families: one function each, with the operand kinds and
// size of the form as template arguments (k0 the first operand, from field
// s; k1 the second or only one, from field d; X the form's constant).
// exec.h picks the family of a form and counts its states.
#pragma once

#include "alu.h"
#include "core.h"
#include "operands.h"

#include <cstdint>

#define H8_FAMILY template <Op op, Sz s, K k0, K k1, int X> [[gnu::always_inline]] inline void

namespace h8::exec {

// MOV, MOVFPE, MOVTPE (all three as plain moves).
H8_FAMILY mov(Cpu& c, const Decoded& d)
{
    std::uint32_t v = get<k0, s, 0>(c, d);
    nz_v0<s>(Core::flags(c), v);
    put<k1, s, 1>(c, d, v);
}

// ADD, ADDX, SUB, SUBX, CMP: the second operand with the first.
H8_FAMILY add_sub(Cpu& c, const Decoded& d)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr bool with_carry = op == Op::ADDX || op == Op::SUBX;
    LazyFlags& f = Core::flags(c);
    std::uint32_t b = get<k0, s, 0>(c, d) & M;
    std::uint32_t a = get<k1, s, 1>(c, d) & M;
    std::uint32_t cin = with_carry ? std::uint32_t(f.C()) : 0;
    std::uint32_t r = op == Op::ADD || op == Op::ADDX ? add<s>(f, a, b, cin, with_carry)
                                                      : sub<s>(f, a, b, cin, with_carry);
    if constexpr (op != Op::CMP) put<k1, s, 1>(c, d, r);
}

// ADDS, SUBS: #1, #2 or #4 to a long register, no flags.
H8_FAMILY adds_subs(Cpu& c, const Decoded& d)
{
    if constexpr (op == Op::ADDS) c.er[d.r32[1]] += X;
    else c.er[d.r32[1]] -= X;
}

H8_FAMILY inc_dec(Cpu& c, const Decoded& d)
{
    std::uint32_t a = get<k1, s, 1>(c, d) & S<s>::M;
    put<k1, s, 1>(c, d, incdec<s, op == Op::DEC>(Core::flags(c), a, X));
}

H8_FAMILY neg(Cpu& c, const Decoded& d)
{
    std::uint32_t a = get<k1, s, 1>(c, d) & S<s>::M;
    put<k1, s, 1>(c, d, sub<s>(Core::flags(c), 0, a, 0, false));
}

// AND, OR, XOR.
H8_FAMILY logic(Cpu& c, const Decoded& d)
{
    std::uint32_t b = get<k0, s, 0>(c, d);
    std::uint32_t a = get<k1, s, 1>(c, d);
    std::uint32_t r = (op == Op::AND ? a & b : op == Op::OR ? a | b : a ^ b) & S<s>::M;
    nz_v0<s>(Core::flags(c), r);
    put<k1, s, 1>(c, d, r);
}

H8_FAMILY not_(Cpu& c, const Decoded& d)
{
    std::uint32_t r = ~get<k1, s, 1>(c, d) & S<s>::M;
    nz_v0<s>(Core::flags(c), r);
    put<k1, s, 1>(c, d, r);
}

// SHLL, SHAL, SHLR, SHAR, ROTL, ROTR, ROTXL, ROTXR.
H8_FAMILY shift_rotate(Cpu& c, const Decoded& d)
{
    put<k1, s, 1>(c, d, shift<op, s>(Core::flags(c), get<k1, s, 1>(c, d) & S<s>::M));
}

// EXTU, EXTS: .W the low byte of Rd to 16 bits; .L the low word of ERd to 32.
H8_FAMILY extend(Cpu& c, const Decoded& d)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr std::uint32_t half = s == Sz::W ? 0xFF : 0xFFFF;
    constexpr std::uint32_t hsign = s == Sz::W ? 0x80 : 0x8000;
    std::uint32_t r = get<k1, s, 1>(c, d) & half;
    if (op == Op::EXTS && (r & hsign)) r |= M & ~half;
    nz_v0<s>(Core::flags(c), r);
    put<k1, s, 1>(c, d, r);
}

// DAA, DAS.
H8_FAMILY decimal(Cpu& c, const Decoded& d)
{
    put_r8(c, d, 1, decimal_adjust<op == Op::DAS>(Core::flags(c), get_r8(c, d, 1)));
}

// MULXU: Rd (low byte) x Rs (8) to Rd, or Rd x Rs (16) to ERd; no flags.
H8_FAMILY mulxu(Cpu& c, const Decoded& d)
{
    if constexpr (s == Sz::B)
        put_r16(c, d, 1, static_cast<std::uint16_t>((get_r16(c, d, 1) & 0xFF) * get_r8(c, d, 0)));
    else
        c.er[d.r32[1]] = (c.er[d.r32[1]] & 0xFFFF) * std::uint32_t(get_r16(c, d, 0));
}

// MULXS: the same signed; N and Z from the product.
H8_FAMILY mulxs(Cpu& c, const Decoded& d)
{
    LazyFlags& f = Core::flags(c);
    std::uint32_t r;
    if constexpr (s == Sz::B) {
        std::int32_t p = std::int32_t(std::int8_t(get_r16(c, d, 1) & 0xFF)) * std::int8_t(get_r8(c, d, 0));
        r = std::uint32_t(p) & 0xFFFF;
        put_r16(c, d, 1, static_cast<std::uint16_t>(r));
        f.n = bit31_if(r & 0x8000);
    } else {
        std::int32_t p = std::int32_t(std::int16_t(c.er[d.r32[1]] & 0xFFFF)) * std::int16_t(get_r16(c, d, 0));
        r = std::uint32_t(p);
        c.er[d.r32[1]] = r;
        f.n = bit31_if(r & 0x80000000u);
    }
    f.z = r != 0;
}

// DIVXU, DIVXS: Rd (16) / Rs (8) -> remainder:quotient in Rd; ERd (32) /
// Rs (16) the same in ERd. Division by zero leaves the destination
// unchanged (the manual leaves it undetermined) and sets Z.
H8_FAMILY divide(Cpu& c, const Decoded& d)
{
    constexpr unsigned half = s == Sz::B ? 8 : 16;
    constexpr std::uint32_t hm = (1u << half) - 1;
    LazyFlags& f = Core::flags(c);
    std::uint32_t divisor = s == Sz::B ? get_r8(c, d, 0) : get_r16(c, d, 0);
    std::uint32_t dividend = s == Sz::B ? get_r16(c, d, 1) : c.er[d.r32[1]];
    auto store = [&](std::uint32_t v) {
        if constexpr (s == Sz::B) put_r16(c, d, 1, static_cast<std::uint16_t>(v));
        else c.er[d.r32[1]] = v;
    };
    f.z = divisor != 0;
    if constexpr (op == Op::DIVXU) {
        f.n = bit31_if(divisor & (1u << (half - 1)));
        if (divisor) {
            std::uint32_t q = dividend / divisor, r = dividend % divisor;
            store((r & hm) << half | (q & hm));
        }
    } else {
        std::int64_t sd = s == Sz::B ? std::int64_t(std::int16_t(dividend)) : std::int64_t(std::int32_t(dividend));
        std::int64_t sv = s == Sz::B ? std::int64_t(std::int8_t(divisor)) : std::int64_t(std::int16_t(divisor));
        if (sv) {
            std::int64_t q = sd / sv, r = sd % sv;
            f.n = bit31_if(q < 0);
            store((std::uint32_t(r) & hm) << half | (std::uint32_t(q) & hm));
        } else {
            f.n = 0;
        }
    }
}

// BSET ... BIXOR on a byte register or a byte of memory; the bit number is
// #b (k0 BIT) or the low 3 bits of a byte register.
H8_FAMILY bit_op(Cpu& c, const Decoded& d)
{
    LazyFlags& f = Core::flags(c);
    unsigned bit = k0 == K::BIT ? d.bit & 7u : get_r8(c, d, 0) & 7u;
    std::uint32_t a = 0;
    std::uint8_t v;
    if constexpr (k1 == K::R8) v = get_r8(c, d, 1);
    else {
        a = ea<k1, Sz::B, 1>(c, d);
        v = Core::rd8(c, a);
    }
    const std::uint8_t m = static_cast<std::uint8_t>(1u << bit);
    const bool b = v & m, C = f.C();
    constexpr bool writes = op == Op::BSET || op == Op::BCLR || op == Op::BNOT ||
                            op == Op::BST || op == Op::BIST;
    if constexpr (op == Op::BSET) v |= m;
    else if constexpr (op == Op::BCLR) v &= ~m;
    else if constexpr (op == Op::BNOT) v ^= m;
    else if constexpr (op == Op::BST) v = C ? v | m : v & ~m;
    else if constexpr (op == Op::BIST) v = C ? v & ~m : v | m;
    else if constexpr (op == Op::BTST) f.z = b;
    else if constexpr (op == Op::BLD) f.c = c_if(b);
    else if constexpr (op == Op::BILD) f.c = c_if(!b);
    else if constexpr (op == Op::BAND) f.c = c_if(C && b);
    else if constexpr (op == Op::BIAND) f.c = c_if(C && !b);
    else if constexpr (op == Op::BOR) f.c = c_if(C || b);
    else if constexpr (op == Op::BIOR) f.c = c_if(C || !b);
    else if constexpr (op == Op::BXOR) f.c = c_if(C != b);
    else if constexpr (op == Op::BIXOR) f.c = c_if(C == b);
    if constexpr (writes) {
        if constexpr (k1 == K::R8) put_r8(c, d, 1, v);
        else Core::wr8(c, a, v);
    }
}

// Bcc (condition X); d.num is the target.
H8_FAMILY branch(Cpu& c, const Decoded& d)
{
    if (condition(X, Core::flags(c))) c.pc = d.num;
}

H8_FAMILY bsr(Cpu& c, const Decoded& d)
{
    Core::push32(c, c.pc);
    c.pc = d.num;
}

// JMP, JSR: @ERn, @aa:24, @@aa:8 (through the vector at aa).
H8_FAMILY jump(Cpu& c, const Decoded& d)
{
    std::uint32_t t;
    if constexpr (k1 == K::IND) t = c.er[d.r32[1]] & 0xFFFFFF;
    else if constexpr (k1 == K::MEMIND) t = Core::read_vector(c, d.num) & 0xFFFFFF;
    else t = d.num;
    if constexpr (op == Op::JSR) Core::push32(c, c.pc);
    c.pc = t;
}

H8_FAMILY rts(Cpu& c, const Decoded&)
{
    c.pc = Core::pop32(c) & 0xFFFFFF;
}

H8_FAMILY rte(Cpu& c, const Decoded&)
{
    if (c.on_rte) [[unlikely]] c.on_rte();
    std::uint32_t v = Core::pop32(c);
    Core::set_ccr_by_return(c, static_cast<std::uint8_t>(v >> 24));
    c.pc = v & 0xFFFFFF;
}

H8_FAMILY trapa(Cpu& c, const Decoded& d)
{
    c.exception(8 + (d.num & 3));
}

H8_FAMILY sleep(Cpu& c, const Decoded&)
{
    Core::enter_sleep(c);
}

// LDC from #xx, a byte register or memory (a word: the CCR is its high byte).
H8_FAMILY ldc(Cpu& c, const Decoded& d)
{
    if constexpr (k0 == K::IMM) Core::set_ccr_held(c, static_cast<std::uint8_t>(d.num));
    else if constexpr (k0 == K::R8) Core::set_ccr_held(c, get_r8(c, d, 0));
    else Core::set_ccr_held(c, static_cast<std::uint8_t>(get<k0, Sz::W, 0>(c, d) >> 8));
}

// STC to a byte register or memory (a word: the CCR in both bytes).
H8_FAMILY stc(Cpu& c, const Decoded& d)
{
    std::uint8_t f = Core::ccr(c);
    if constexpr (k1 == K::R8) put_r8(c, d, 1, f);
    else put<k1, Sz::W, 1>(c, d, std::uint32_t(f) << 8 | f);
}

// ANDC, ORC, XORC.
H8_FAMILY ccr_logic(Cpu& c, const Decoded& d)
{
    std::uint8_t f = Core::ccr(c), m = static_cast<std::uint8_t>(d.num);
    Core::set_ccr_held(c, static_cast<std::uint8_t>(op == Op::ANDC ? f & m : op == Op::ORC ? f | m : f ^ m));
}

H8_FAMILY nop(Cpu&, const Decoded&) {}

// EEPMOV.B, EEPMOV.W: moves R4L (.B) or R4 (.W) bytes from @ER5+ to @ER6+.
// The table counts two byte accesses; each byte moved adds its read and
// write.
H8_FAMILY eepmov(Cpu& c, const Decoded&)
{
    unsigned n = op == Op::EEPMOVB ? get_r8(c, 12) : get_r16(c, 4);
    std::uint64_t extra = 0;
    for (; n; --n) {
        std::uint8_t b = Core::rd8(c, c.er[5] & 0xFFFFFF);
        extra += Core::byte_cost(c);
        Core::wr8(c, c.er[6] & 0xFFFFFF, b);
        extra += Core::byte_cost(c);
        ++c.er[5];
        ++c.er[6];
    }
    if (op == Op::EEPMOVB) put_r8(c, 12, 0);
    else put_r16(c, 4, 0);
    Core::byte_cost(c) = c.bus().region_at(c.er[5] & 0xFFFFFF).cost.byte_states;
    c.bus().advance(extra);
}

} // namespace h8::exec

#undef H8_FAMILY
