// Arithmetic and flags of the H8/300H, as the chip manual gives them. The
// flags are left in LazyFlags for a later reader (see cpu.h): N and V as
// bit 31, Z as "z == 0", C as bit 32, H as bit 31.
#pragma once

#include "cpu.h"
#include "forms.h"

#include <cstdint>

namespace h8::exec {

template <Sz s> struct S;
template <> struct S<Sz::B> { static constexpr std::uint32_t M = 0xFF, SIGN = 0x80, n = 1; };
template <> struct S<Sz::W> { static constexpr std::uint32_t M = 0xFFFF, SIGN = 0x8000, n = 2; };
template <> struct S<Sz::L> { static constexpr std::uint32_t M = 0xFFFFFFFFu, SIGN = 0x80000000u, n = 4; };
template <> struct S<Sz::N> { static constexpr std::uint32_t M = 0xFF, SIGN = 0x80, n = 1; };

template <Sz s> constexpr unsigned sign_bit = s == Sz::W ? 15 : s == Sz::L ? 31 : 7;

inline std::uint32_t bit31_if(bool on) { return on ? 0x80000000u : 0; }
inline std::uint64_t c_if(bool on) { return std::uint64_t(on) << 32; }

// A result r of size s moved up by 31 - (its sign bit) gives N and Z in one
// value.
template <Sz s> inline std::uint32_t nz_of(std::uint32_t r)
{
    return r << (31 - sign_bit<s>);
}

// N and Z from r, V cleared (MOV, logic, rotates).
template <Sz s> inline void nz_v0(LazyFlags& f, std::uint32_t r)
{
    std::uint32_t t = nz_of<s>(r);
    f.n = t;
    f.z = t;
    f.v = 0;
}

// a + b + cin. The carry into bit k of a sum or difference is bit k of
// a ^ b ^ result. keep_z (ADDX): Z stays clear once cleared.
template <Sz s>
inline std::uint32_t add(LazyFlags& f, std::uint32_t a, std::uint32_t b, std::uint32_t cin, bool keep_z)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr unsigned SB = sign_bit<s>;
    std::uint64_t wide = std::uint64_t(a) + b + cin;
    std::uint32_t r = static_cast<std::uint32_t>(wide) & M;
    std::uint32_t carries = a ^ b ^ static_cast<std::uint32_t>(wide);
    std::uint32_t t = nz_of<s>(r);
    f.n = t;
    f.z = keep_z ? t | f.z : t;
    f.c = wide << (31 - SB);          // carry out: bit SB + 1
    f.v = (~(a ^ b) & (a ^ r)) << (31 - SB);
    f.h = carries << (34 - SB);       // carry out of bit SB - 4
    return r;
}

// a - b - cin (SUB, SUBX, CMP, NEG).
template <Sz s>
inline std::uint32_t sub(LazyFlags& f, std::uint32_t a, std::uint32_t b, std::uint32_t cin, bool keep_z)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr unsigned SB = sign_bit<s>;
    // a, b < 2^(SB+1): bit SB+1 of the wide difference is the borrow.
    std::uint64_t wide = std::uint64_t(a) - b - cin;
    std::uint32_t d = static_cast<std::uint32_t>(wide);
    std::uint32_t r = d & M;
    std::uint32_t borrows = a ^ b ^ d;
    std::uint32_t t = nz_of<s>(r);
    f.n = t;
    f.z = keep_z ? t | f.z : t;
    f.c = wide << (31 - SB);
    f.v = ((a ^ b) & (a ^ r)) << (31 - SB);
    f.h = borrows << (34 - SB);       // borrow out of bit SB - 4
    return r;
}

// INC/DEC by q: N, Z, V; H and C kept.
template <Sz s, bool dec> inline std::uint32_t incdec(LazyFlags& f, std::uint32_t a, std::uint32_t q)
{
    constexpr std::uint32_t M = S<s>::M;
    constexpr unsigned SB = sign_bit<s>;
    std::uint32_t r = (dec ? a - q : a + q) & M;
    std::uint32_t v = dec ? (a ^ q) & (a ^ r) : ~(a ^ q) & (a ^ r);
    std::uint32_t t = nz_of<s>(r);
    f.n = t;
    f.z = t;
    f.v = v << (31 - SB);
    return r;
}

// Shifts and rotates by one. C is the bit shifted out, moved straight to
// bit 32 of f.c (the bits around it are never read).
template <Op op, Sz s> inline std::uint32_t shift(LazyFlags& f, std::uint32_t a)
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
        r = ((a << 1) & M) | std::uint32_t(f.C());
    } else {   // ROTXR
        r = (a >> 1) | (std::uint32_t(f.C()) << SB);
    }
    nz_v0<s>(f, r);
    f.c = left ? std::uint64_t(a) << (32 - SB) : std::uint64_t(a) << 32;
    if constexpr (op == Op::SHAL) f.v = (a ^ (a << 1)) << (31 - SB);   // sign changed
    return r;
}

// DAA/DAS of a byte: N, Z from the result; C as the decimal adjustment
// gives; H, V kept (the manual leaves them undetermined).
template <bool subtract> inline std::uint8_t decimal_adjust(LazyFlags& f, std::uint32_t a)
{
    bool C = f.C(), H = f.H();
    std::uint32_t r;
    bool cout = C;
    if constexpr (!subtract) {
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
    f.n = f.z = nz_of<Sz::B>(r);
    f.c = c_if(cout);
    return static_cast<std::uint8_t>(r);
}

// The condition cc of Bcc (the form's x).
inline bool condition(unsigned cc, const LazyFlags& f)
{
    bool C = f.C(), V = f.V(), Z = f.Z(), N = f.N();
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

} // namespace h8::exec
