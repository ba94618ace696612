// Data flow of the instructions: registers, effective addresses of the
// addressing modes, and the fetch and store of an operand of a given kind.
#pragma once

#include "alu.h"
#include "core.h"
#include "cpu.h"
#include "forms.h"

#include <cstdint>
#include <cstring>

namespace h8::exec {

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

// The effective address of a memory operand of kind k and size s; idx: the
// register of field s (0) or d (1). The address is left with its top byte:
// every data access masks it with the Bus's decoding (at most 24 bits).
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
    if constexpr (s == Sz::W) return Core::rd16(c, a);
    else if constexpr (s == Sz::L) return Core::rd32(c, a);
    else return Core::rd8(c, a);
}

template <Sz s> inline void store(Cpu& c, std::uint32_t a, std::uint32_t v)
{
    if constexpr (s == Sz::W) Core::wr16(c, a, static_cast<std::uint16_t>(v));
    else if constexpr (s == Sz::L) Core::wr32(c, a, v);
    else Core::wr8(c, a, static_cast<std::uint8_t>(v));
}

// Operand idx of kind k: its value, and storing a result there. Each call
// works out a memory operand's address (with its increment or decrement):
// an operand that is read and written takes ea() once instead.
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

} // namespace h8::exec
