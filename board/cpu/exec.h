// Instruction semantics: data flow (operand kinds) and ALU with the flags of
// the chip manual. Instantiated once per form by forms_table.cpp.
#pragma once

#include "cpu.h"
#include "forms.h"

#include <cstdint>
#include <cstring>

namespace h8::exec {

template <Sz s> struct S;
template <> struct S<Sz::B> { static constexpr std::uint32_t M = 0xFF, SIGN = 0x80, HM = 0xF, n = 1; };
template <> struct S<Sz::W> { static constexpr std::uint32_t M = 0xFFFF, SIGN = 0x8000, HM = 0xFFF, n = 2; };
template <> struct S<Sz::L> {
    static constexpr std::uint32_t M = 0xFFFFFFFFu, SIGN = 0x80000000u, HM = 0x0FFFFFFF, n = 4;
};
template <> struct S<Sz::N> { static constexpr std::uint32_t M = 0xFF, SIGN = 0x80, HM = 0xF, n = 1; };

template <Sz s> constexpr unsigned sign_bit = s == Sz::W ? 15 : s == Sz::L ? 31 : 7;

// The flags are left in Cpu::f_* for a later reader: N and V as bit 31, Z
// as "f_z_ == 0", C as bit 32, H as bit 31 (see cpu.h). A result r of size
// s moved up by 31 - (its sign bit) gives N and Z in one value.
template <Sz s> inline std::uint32_t nz_of(std::uint32_t r)
{
    return r << (31 - sign_bit<s>);
}

// N and Z from r, V cleared (MOV, logic, rotates).
template <Sz s> inline void nz_v0(Cpu& c, std::uint32_t r)
{
    std::uint32_t t = nz_of<s>(r);
    c.f_n_ = t;
    c.f_z_ = t;
    c.f_v_ = 0;
}

// The carry into bit k of a sum or difference is bit k of a ^ b ^ result.
template <Sz s> inline std::uint32_t add(Cpu& c, std::uint32_t a, std::uint32_t b, std::uint32_t cin, bool keep_z)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr unsigned SB = sign_bit<s>;
    std::uint64_t wide = std::uint64_t(a) + b + cin;
    std::uint32_t r = static_cast<std::uint32_t>(wide) & M;
    std::uint32_t carries = a ^ b ^ static_cast<std::uint32_t>(wide);
    std::uint32_t t = nz_of<s>(r);
    c.f_n_ = t;
    c.f_z_ = keep_z ? t | c.f_z_ : t;   // ADDX: Z stays clear once cleared
    c.f_c_ = wide << (31 - SB);          // carry out: bit SB + 1
    c.f_v_ = (~(a ^ b) & (a ^ r)) << (31 - SB);
    c.f_h_ = carries << (34 - SB);       // carry out of bit SB - 4
    return r;
}

// a - b - cin
template <Sz s> inline std::uint32_t sub(Cpu& c, std::uint32_t a, std::uint32_t b, std::uint32_t cin, bool keep_z)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr unsigned SB = sign_bit<s>;
    // a, b < 2^(SB+1): bit SB+1 of the wide difference is the borrow.
    std::uint64_t wide = std::uint64_t(a) - b - cin;
    std::uint32_t d = static_cast<std::uint32_t>(wide);
    std::uint32_t r = d & M;
    std::uint32_t borrows = a ^ b ^ d;
    std::uint32_t t = nz_of<s>(r);
    c.f_n_ = t;
    c.f_z_ = keep_z ? t | c.f_z_ : t;
    c.f_c_ = wide << (31 - SB);
    c.f_v_ = ((a ^ b) & (a ^ r)) << (31 - SB);
    c.f_h_ = borrows << (34 - SB);
    return r;
}

// INC/DEC: N, Z, V; H and C kept.
template <Sz s, bool dec> inline std::uint32_t incdec(Cpu& c, std::uint32_t a, std::uint32_t q)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr unsigned SB = sign_bit<s>;
    std::uint32_t r = (dec ? a - q : a + q) & M;
    std::uint32_t v = dec ? (a ^ q) & (a ^ r) : ~(a ^ q) & (a ^ r);
    std::uint32_t t = nz_of<s>(r);
    c.f_n_ = t;
    c.f_z_ = t;
    c.f_v_ = v << (31 - SB);
    return r;
}

inline std::uint32_t bit31_if(bool on) { return on ? 0x80000000u : 0; }
inline std::uint64_t c_if(bool on) { return std::uint64_t(on) << 32; }

inline unsigned reg_of(const Decoded& d, int idx) { return idx == 0 ? d.rs : d.rd; }

// The address is left with its top byte: every data access masks it with
// the Bus's decoding (at most 24 bits) itself.
// idx: the register of field s (0) or d (1).
template <K k, Sz s, int idx> inline std::uint32_t ea(Cpu& c, const Decoded& d)
{
    constexpr std::uint32_t n = S<s>::n;
    std::uint32_t& er = c.er[d.r32[idx]];
    if constexpr (k == K::IND) return er;
    else if constexpr (k == K::PINC) {
        std::uint32_t a = er;
        er = a + n;
        return a;
    } else if constexpr (k == K::PDEC) {
        er -= n;
        return er;
    } else if constexpr (k == K::D16 || k == K::D24) return er + d.num;
    else return d.num;   // A8, A16, A24
}

template <Sz s> inline std::uint32_t load(Cpu& c, std::uint32_t a)
{
    if constexpr (s == Sz::W) return c.rd16(a);
    else if constexpr (s == Sz::L) return c.rd32(a);
    else return c.rd8(a);
}

template <Sz s> inline void store(Cpu& c, std::uint32_t a, std::uint32_t v)
{
    if constexpr (s == Sz::W) c.wr16(a, static_cast<std::uint16_t>(v));
    else if constexpr (s == Sz::L) c.wr32(a, v);
    else c.wr8(a, static_cast<std::uint8_t>(v));
}

constexpr bool is_mem(K k)
{
    return k == K::IND || k == K::PINC || k == K::PDEC || k == K::D16 || k == K::D24 ||
           k == K::A8 || k == K::A16 || k == K::A24;
}

// Byte and word registers straight in the bytes of er[] (a little-endian
// host): one narrow load or store instead of a shift and a merge.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The byte offsets come with the decoded instruction (Decoded::o8, o16).
inline std::uint8_t* reg_bytes(Cpu& c) { return reinterpret_cast<std::uint8_t*>(c.er); }
inline std::uint8_t get_r8(Cpu& c, unsigned n) { return reg_bytes(c)[r8_offset(n)]; }
inline void put_r8(Cpu& c, unsigned n, std::uint8_t v) { reg_bytes(c)[r8_offset(n)] = v; }
inline std::uint16_t get_r16(Cpu& c, unsigned n)
{
    std::uint16_t v;
    std::memcpy(&v, reg_bytes(c) + r16_offset(n), 2);
    return v;
}
inline void put_r16(Cpu& c, unsigned n, std::uint16_t v) { std::memcpy(reg_bytes(c) + r16_offset(n), &v, 2); }
// Operand idx of d: 0 the register of field s, 1 that of field d.
inline std::uint8_t get_r8(Cpu& c, const Decoded& d, int idx) { return reg_bytes(c)[d.o8[idx]]; }
inline void put_r8(Cpu& c, const Decoded& d, int idx, std::uint8_t v) { reg_bytes(c)[d.o8[idx]] = v; }
inline std::uint16_t get_r16(Cpu& c, const Decoded& d, int idx)
{
    std::uint16_t v;
    std::memcpy(&v, reg_bytes(c) + d.o16[idx], 2);
    return v;
}
inline void put_r16(Cpu& c, const Decoded& d, int idx, std::uint16_t v)
{
    std::memcpy(reg_bytes(c) + d.o16[idx], &v, 2);
}
#else
inline std::uint8_t get_r8(Cpu& c, unsigned n) { return c.r8(n); }
inline void put_r8(Cpu& c, unsigned n, std::uint8_t v) { c.set_r8(n, v); }
inline std::uint16_t get_r16(Cpu& c, unsigned n) { return c.r16(n); }
inline void put_r16(Cpu& c, unsigned n, std::uint16_t v) { c.set_r16(n, v); }
inline std::uint8_t get_r8(Cpu& c, const Decoded& d, int idx) { return c.r8(idx ? d.rd : d.rs); }
inline void put_r8(Cpu& c, const Decoded& d, int idx, std::uint8_t v) { c.set_r8(idx ? d.rd : d.rs, v); }
inline std::uint16_t get_r16(Cpu& c, const Decoded& d, int idx) { return c.r16(idx ? d.rd : d.rs); }
inline void put_r16(Cpu& c, const Decoded& d, int idx, std::uint16_t v) { c.set_r16(idx ? d.rd : d.rs, v); }
#endif

template <K k, Sz s, int idx = 0> inline std::uint32_t get(Cpu& c, const Decoded& d)
{
    if constexpr (k == K::R8) return get_r8(c, d, idx);
    else if constexpr (k == K::R16) return get_r16(c, d, idx);
    else if constexpr (k == K::R32) return c.er[d.r32[idx]];
    else if constexpr (k == K::IMM) return d.num;
    else if constexpr (k == K::BIT) return d.bit;
    else if constexpr (is_mem(k)) return load<s>(c, ea<k, s, idx>(c, d));
    else return 0;
}

template <K k, Sz s, int idx = 0> inline void put(Cpu& c, const Decoded& d, std::uint32_t v)
{
    if constexpr (k == K::R8) put_r8(c, d, idx, static_cast<std::uint8_t>(v));
    else if constexpr (k == K::R16) put_r16(c, d, idx, static_cast<std::uint16_t>(v));
    else if constexpr (k == K::R32) c.er[d.r32[idx]] = v;
    else if constexpr (is_mem(k)) store<s>(c, ea<k, s, idx>(c, d), v);
}

inline bool condition(unsigned cc, const Cpu& c)
{
    bool C = c.fl_c(), V = c.fl_v(), Z = c.fl_z(), N = c.fl_n();
    switch (cc) {
    case 0: return true;            // bra
    case 1: return false;           // brn
    case 2: return !(C || Z);       // bhi
    case 3: return C || Z;          // bls
    case 4: return !C;              // bcc
    case 5: return C;               // bcs
    case 6: return !Z;              // bne
    case 7: return Z;               // beq
    case 8: return !V;              // bvc
    case 9: return V;               // bvs
    case 10: return !N;             // bpl
    case 11: return N;              // bmi
    case 12: return N == V;         // bge
    case 13: return N != V;         // blt
    case 14: return !(Z || (N != V)); // bgt
    default: return Z || (N != V);  // ble
    }
}

template <Op op> constexpr bool is_bit_op()
{
    return op == Op::BSET || op == Op::BCLR || op == Op::BNOT || op == Op::BTST || op == Op::BLD ||
           op == Op::BILD || op == Op::BST || op == Op::BIST || op == Op::BAND || op == Op::BIAND ||
           op == Op::BOR || op == Op::BIOR || op == Op::BXOR || op == Op::BIXOR;
}

// C is the bit shifted out, moved straight to bit 32 of f_c_ (the bits
// around it are never read).
template <Op op, Sz s> inline std::uint32_t shift(Cpu& c, std::uint32_t a)
{
    constexpr std::uint32_t M = S<s>::M, SIGN = S<s>::SIGN;
    constexpr unsigned SB = sign_bit<s>;
    constexpr bool left = op == Op::SHLL || op == Op::SHAL || op == Op::ROTL || op == Op::ROTXL;
    std::uint32_t r;
    if constexpr (op == Op::SHLL || op == Op::SHAL) {
        r = (a << 1) & M;
    } else if constexpr (op == Op::SHLR) {
        r = a >> 1;
    } else if constexpr (op == Op::SHAR) {
        r = (a >> 1) | (a & SIGN);
    } else if constexpr (op == Op::ROTL) {
        r = ((a << 1) & M) | (a >> SB);
    } else if constexpr (op == Op::ROTR) {
        r = (a >> 1) | ((a & 1) << SB);
    } else if constexpr (op == Op::ROTXL) {
        r = ((a << 1) & M) | std::uint32_t(c.fl_c());
    } else {   // ROTXR
        r = (a >> 1) | (std::uint32_t(c.fl_c()) << SB);
    }
    nz_v0<s>(c, r);
    c.f_c_ = left ? std::uint64_t(a) << (32 - SB) : std::uint64_t(a) << 32;
    if constexpr (op == Op::SHAL) c.f_v_ = (a ^ (a << 1)) << (31 - SB);   // sign changed
    return r;
}

template <Op op, Sz s, K k0, K k1, int X>
[[gnu::always_inline]] inline void run(Cpu& c, const Decoded& d)
{
    constexpr std::uint32_t M = S<s>::M;
    if constexpr (op == Op::MOV || op == Op::MOVFPE || op == Op::MOVTPE) {
        std::uint32_t v = get<k0, s, 0>(c, d);
        nz_v0<s>(c, v);
        put<k1, s, 1>(c, d, v);
    } else if constexpr (op == Op::ADD || op == Op::ADDX || op == Op::SUB || op == Op::SUBX ||
                         op == Op::CMP) {
        std::uint32_t b = get<k0, s, 0>(c, d) & M;
        std::uint32_t a = get<k1, s, 1>(c, d) & M;
        std::uint32_t cin = (op == Op::ADDX || op == Op::SUBX) ? std::uint32_t(c.fl_c()) : 0;
        constexpr bool kz = op == Op::ADDX || op == Op::SUBX;
        std::uint32_t r = op == Op::ADD || op == Op::ADDX ? add<s>(c, a, b, cin, kz)
                                                          : sub<s>(c, a, b, cin, kz);
        if constexpr (op != Op::CMP) put<k1, s, 1>(c, d, r);
    } else if constexpr (op == Op::ADDS) {
        c.er[d.r32[1]] += X;
    } else if constexpr (op == Op::SUBS) {
        c.er[d.r32[1]] -= X;
    } else if constexpr (op == Op::INC || op == Op::DEC) {
        std::uint32_t a = get<k1, s, 1>(c, d) & M;
        put<k1, s, 1>(c, d, incdec<s, op == Op::DEC>(c, a, X));
    } else if constexpr (op == Op::NEG) {
        std::uint32_t a = get<k1, s, 1>(c, d) & M;
        put<k1, s, 1>(c, d, sub<s>(c, 0, a, 0, false));
    } else if constexpr (op == Op::AND || op == Op::OR || op == Op::XOR) {
        std::uint32_t b = get<k0, s, 0>(c, d);
        std::uint32_t a = get<k1, s, 1>(c, d);
        std::uint32_t r = (op == Op::AND ? a & b : op == Op::OR ? a | b : a ^ b) & M;
        nz_v0<s>(c, r);
        put<k1, s, 1>(c, d, r);
    } else if constexpr (op == Op::NOT) {
        std::uint32_t r = ~get<k1, s, 1>(c, d) & M;
        nz_v0<s>(c, r);
        put<k1, s, 1>(c, d, r);
    } else if constexpr (op == Op::SHLL || op == Op::SHAL || op == Op::SHLR || op == Op::SHAR ||
                         op == Op::ROTL || op == Op::ROTR || op == Op::ROTXL || op == Op::ROTXR) {
        put<k1, s, 1>(c, d, shift<op, s>(c, get<k1, s, 1>(c, d) & M));
    } else if constexpr (op == Op::EXTU || op == Op::EXTS) {
        // .W: low byte of Rd to 16 bits; .L: low word of ERd to 32 bits.
        std::uint32_t a = get<k1, s, 1>(c, d);
        constexpr std::uint32_t half = s == Sz::W ? 0xFF : 0xFFFF;
        constexpr std::uint32_t hsign = s == Sz::W ? 0x80 : 0x8000;
        std::uint32_t r = a & half;
        if (op == Op::EXTS && (r & hsign)) r |= M & ~half;
        nz_v0<s>(c, r);
        put<k1, s, 1>(c, d, r);
    } else if constexpr (op == Op::DAA || op == Op::DAS) {
        // N, Z from the result; C as the decimal adjustment gives; H, V kept
        // (the manual leaves them undetermined).
        std::uint32_t a = get_r8(c, d, 1);
        bool C = c.fl_c(), H = c.fl_h();
        std::uint32_t r;
        bool cout = C;
        if constexpr (op == Op::DAA) {
            std::uint32_t adj = 0;
            if (H || (a & 0xF) > 9) adj |= 0x06;
            if (C || a > 0x99) { adj |= 0x60; cout = true; }
            r = (a + adj) & 0xFF;
        } else {
            std::uint32_t adj = 0;
            if (H) adj += 0x06;
            if (C) adj += 0x60;
            r = (a - adj) & 0xFF;
        }
        c.f_n_ = c.f_z_ = nz_of<Sz::B>(r);
        c.f_c_ = c_if(cout);
        put_r8(c, d, 1, static_cast<std::uint8_t>(r));
    } else if constexpr (op == Op::MULXU) {
        if constexpr (s == Sz::B)
            put_r16(c, d, 1, static_cast<std::uint16_t>((get_r16(c, d, 1) & 0xFF) * get_r8(c, d, 0)));
        else
            c.er[d.r32[1]] = (c.er[d.r32[1]] & 0xFFFF) * std::uint32_t(get_r16(c, d, 0));
    } else if constexpr (op == Op::MULXS) {
        std::uint32_t r;
        if constexpr (s == Sz::B) {
            std::int32_t p = std::int32_t(std::int8_t(get_r16(c, d, 1) & 0xFF)) * std::int8_t(get_r8(c, d, 0));
            r = std::uint32_t(p) & 0xFFFF;
            put_r16(c, d, 1, static_cast<std::uint16_t>(r));
            c.f_n_ = bit31_if(r & 0x8000);
        } else {
            std::int32_t p = std::int32_t(std::int16_t(c.er[d.r32[1]] & 0xFFFF)) *
                             std::int16_t(get_r16(c, d, 0));
            r = std::uint32_t(p);
            c.er[d.r32[1]] = r;
            c.f_n_ = bit31_if(r & 0x80000000u);
        }
        c.f_z_ = r != 0;
    } else if constexpr (op == Op::DIVXU || op == Op::DIVXS) {
        // Rd (16) / Rs (8) -> remainder:quotient in Rd; ERd (32) / Rs (16) the
        // same in ERd. Division by zero leaves the destination unchanged
        // (the manual leaves it undetermined) and sets Z.
        constexpr unsigned half = s == Sz::B ? 8 : 16;
        constexpr std::uint32_t hm = (1u << half) - 1;
        std::uint32_t divisor = s == Sz::B ? get_r8(c, d, 0) : get_r16(c, d, 0);
        std::uint32_t dividend = s == Sz::B ? get_r16(c, d, 1) : c.er[d.r32[1]];
        c.f_z_ = divisor != 0;
        if constexpr (op == Op::DIVXU) {
            c.f_n_ = bit31_if(divisor & (1u << (half - 1)));
            if (divisor) {
                std::uint32_t q = dividend / divisor, r = dividend % divisor;
                std::uint32_t v = (r & hm) << half | (q & hm);
                if constexpr (s == Sz::B) put_r16(c, d, 1, static_cast<std::uint16_t>(v));
                else c.er[d.r32[1]] = v;
            }
        } else {
            std::int64_t sd = s == Sz::B ? std::int64_t(std::int16_t(dividend))
                                         : std::int64_t(std::int32_t(dividend));
            std::int64_t sv = s == Sz::B ? std::int64_t(std::int8_t(divisor))
                                         : std::int64_t(std::int16_t(divisor));
            if (sv) {
                std::int64_t q = sd / sv, r = sd % sv;
                c.f_n_ = bit31_if(q < 0);
                std::uint32_t v = (std::uint32_t(r) & hm) << half | (std::uint32_t(q) & hm);
                if constexpr (s == Sz::B) put_r16(c, d, 1, static_cast<std::uint16_t>(v));
                else c.er[d.r32[1]] = v;
            } else {
                c.f_n_ = 0;
            }
        }
    } else if constexpr (is_bit_op<op>()) {
        unsigned bit = k0 == K::BIT ? d.bit & 7u : get_r8(c, d, 0) & 7u;
        std::uint32_t a = 0;
        std::uint8_t v;
        if constexpr (k1 == K::R8) v = get_r8(c, d, 1);
        else {
            a = ea<k1, Sz::B, 1>(c, d);
            v = c.rd8(a);
        }
        const std::uint8_t m = static_cast<std::uint8_t>(1u << bit);
        const bool b = v & m, C = c.fl_c();
        constexpr bool writes = op == Op::BSET || op == Op::BCLR || op == Op::BNOT ||
                                op == Op::BST || op == Op::BIST;
        if constexpr (op == Op::BSET) v |= m;
        else if constexpr (op == Op::BCLR) v &= ~m;
        else if constexpr (op == Op::BNOT) v ^= m;
        else if constexpr (op == Op::BST) v = C ? v | m : v & ~m;
        else if constexpr (op == Op::BIST) v = C ? v & ~m : v | m;
        else if constexpr (op == Op::BTST) c.f_z_ = b;
        else if constexpr (op == Op::BLD) c.f_c_ = c_if(b);
        else if constexpr (op == Op::BILD) c.f_c_ = c_if(!b);
        else if constexpr (op == Op::BAND) c.f_c_ = c_if(C && b);
        else if constexpr (op == Op::BIAND) c.f_c_ = c_if(C && !b);
        else if constexpr (op == Op::BOR) c.f_c_ = c_if(C || b);
        else if constexpr (op == Op::BIOR) c.f_c_ = c_if(C || !b);
        else if constexpr (op == Op::BXOR) c.f_c_ = c_if(C != b);
        else if constexpr (op == Op::BIXOR) c.f_c_ = c_if(C == b);
        if constexpr (writes) {
            if constexpr (k1 == K::R8) put_r8(c, d, 1, v);
            else c.wr8(a, v);
        }
    } else if constexpr (op == Op::BCC) {
        if (condition(X, c)) c.pc = d.num;
    } else if constexpr (op == Op::BSR) {
        c.push32(c.pc);
        c.pc = d.num;
    } else if constexpr (op == Op::JMP || op == Op::JSR) {
        std::uint32_t t;
        if constexpr (k1 == K::IND) t = c.er[d.r32[1]] & 0xFFFFFF;
        else if constexpr (k1 == K::MEMIND) t = c.read_vector(d.num) & 0xFFFFFF;
        else t = d.num;
        if constexpr (op == Op::JSR) c.push32(c.pc);
        c.pc = t;
    } else if constexpr (op == Op::RTS) {
        c.pc = c.pop32() & 0xFFFFFF;
    } else if constexpr (op == Op::RTE) {
        std::uint32_t v = c.pop32();
        c.set_ccr(static_cast<std::uint8_t>(v >> 24));
        c.pc = v & 0xFFFFFF;
    } else if constexpr (op == Op::TRAPA) {
        c.exception(8 + (d.num & 3));
    } else if constexpr (op == Op::SLEEP) {
        c.enter_sleep();
    } else if constexpr (op == Op::LDC) {
        if constexpr (k0 == K::IMM) c.set_ccr(static_cast<std::uint8_t>(d.num));
        else if constexpr (k0 == K::R8) c.set_ccr(get_r8(c, d, 0));
        else c.set_ccr(static_cast<std::uint8_t>(get<k0, Sz::W, 0>(c, d) >> 8));
    } else if constexpr (op == Op::STC) {
        std::uint8_t f = c.get_ccr();
        if constexpr (k1 == K::R8) put_r8(c, d, 1, f);
        else put<k1, Sz::W, 1>(c, d, std::uint32_t(f) << 8 | f);
    } else if constexpr (op == Op::ANDC) {
        c.set_ccr(c.get_ccr() & static_cast<std::uint8_t>(d.num));
    } else if constexpr (op == Op::ORC) {
        c.set_ccr(c.get_ccr() | static_cast<std::uint8_t>(d.num));
    } else if constexpr (op == Op::XORC) {
        c.set_ccr(c.get_ccr() ^ static_cast<std::uint8_t>(d.num));
    } else if constexpr (op == Op::NOP) {
    } else if constexpr (op == Op::EEPMOVB || op == Op::EEPMOVW) {
        // Moves R4L (.B) or R4 (.W) bytes from @ER5+ to @ER6+. The table
        // counts two byte accesses; each byte moved adds its read and write.
        unsigned n = op == Op::EEPMOVB ? get_r8(c, 12) : get_r16(c, 4);
        std::uint64_t extra = 0;
        for (; n; --n) {
            std::uint8_t b = c.rd8(c.er[5] & 0xFFFFFF);
            extra += c.cb_;
            c.wr8(c.er[6] & 0xFFFFFF, b);
            extra += c.cb_;
            ++c.er[5];
            ++c.er[6];
        }
        if (op == Op::EEPMOVB) put_r8(c, 12, 0);
        else put_r16(c, 4, 0);
        c.cb_ = c.bus().region_at(c.er[5] & 0xFFFFFF).cost.byte_states;
        c.bus().advance(extra);
    }
}

// One instruction with its states (L, M, KS, J: the table's access counts),
// then the next one (threaded dispatch: the call below is in tail position).
// The state counter and the instruction count travel in registers (clk, ic)
// and are written back to the Cpu before any device can see them (data
// accesses) and when the chain ends: at Cpu::limit_ (run_until keeps that a
// short window ahead, so the chain stays shallow where the compiler does not
// turn the call into a jump; 0 ends it after this instruction).
// Fetches the instruction at c.pc (through the predecode cache) and runs it.
// The cache entry of a branch's target (Decoded::jump: a byte distance).
inline const Decoded* jump_target(const Decoded& d)
{
    return reinterpret_cast<const Decoded*>(reinterpret_cast<const char*>(&d) + d.jump);
}

[[gnu::noinline]] void dispatch_fetch(Cpu& c, std::uint64_t clk, std::uint64_t ic);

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
        bool taken = condition(X, c);
        if (taken) n = d.jump_ok ? jump_target(d) : nullptr;
        else n = &d + LEN;   // the caches end in empty entries
        if (clk >= c.limit_) {
            c.pc = taken ? d.num : d.next;
            c.clock_ = clk;
            c.icount_ = ic;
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
            c.clock_ = clk + d.base;
            c.icount_ = ic;
            run<op, s, k0, k1, X>(c, d);
            clk = c.clock_ + unsigned(L) * c.cb_ + unsigned(M) * c.cw_ + unsigned(KS) * c.ck_ +
                  unsigned(J) * c.cj_;
            ic = c.icount_;   // from memory: one register less kept across the access
        } else {
            run<op, s, k0, k1, X>(c, d);
            clk += d.base;
        }
        ++ic;
        if (clk >= c.limit_) {
            if constexpr (lazy_pc) c.pc = d.next;
            c.clock_ = clk;
            c.icount_ = ic;
            return;
        }
        // A device that moved the PC during an access (reset, interrupt)
        // has set limit_ to 0 and ended the chain above.
        n = nullptr;
        if constexpr (!jumps) {
            // The next instruction's entry follows in the cache, LEN entries on.
            n = &d + LEN;
        } else if constexpr (op == Op::BSR) {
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
