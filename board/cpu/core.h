// The instruction handlers' access to the private state of the Cpu: the
// flags as stored, the chain's counters, the fast paths of data accesses and
// instruction fetch, and the costs of the last accesses. Only the handlers
// (operands.h, families.h, exec.h) and cpu.cpp use it.
#pragma once

#include "cpu.h"

#include <cstdint>

namespace h8::exec {

struct Core {
    [[gnu::always_inline]] static LazyFlags& flags(Cpu& c) { return c.flags_; }
    [[gnu::always_inline]] static const LazyFlags& flags(const Cpu& c) { return c.flags_; }

    // The whole CCR, and setting it: by RTE, and by LDC/ANDC/ORC/XORC (which
    // hold interrupts off for one instruction).
    static std::uint8_t ccr(const Cpu& c) { return c.packed_ccr(); }
    static void set_ccr_by_return(Cpu& c, std::uint8_t v) { c.set_ccr_by_return(v); }
    static void set_ccr_held(Cpu& c, std::uint8_t v) { c.set_ccr_held(v); }

    // The state counter, the end of the chain and the instruction count.
    [[gnu::always_inline]] static std::uint64_t& clock(Cpu& c) { return c.clock_; }
    [[gnu::always_inline]] static std::uint64_t limit(const Cpu& c) { return c.limit_; }
    [[gnu::always_inline]] static std::uint64_t& icount(Cpu& c) { return c.icount_; }

    // Costs in states of the last data byte, data word, stack and vector
    // accesses (the table's L, M, K, J counts multiply them).
    [[gnu::always_inline]] static unsigned& byte_cost(Cpu& c) { return c.cb_; }
    [[gnu::always_inline]] static unsigned word_cost(const Cpu& c) { return c.cw_; }
    [[gnu::always_inline]] static unsigned stack_cost(const Cpu& c) { return c.ck_; }
    [[gnu::always_inline]] static unsigned vector_cost(const Cpu& c) { return c.cj_; }

    // A stack entry (BSR, JSR, RTS, RTE and exception entries), through the
    // data fast paths; the stack cost is that of a word there (the word cost
    // of the instruction's own data stays as it was). Defined below.
    [[gnu::always_inline]] static void push32(Cpu& c, std::uint32_t v);
    [[gnu::always_inline]] static std::uint32_t pop32(Cpu& c);
    static std::uint32_t read_vector(Cpu& c, std::uint32_t a) { return c.read_vector(a); }
    static void enter_sleep(Cpu& c) { c.enter_sleep(); }
    static void halt_invalid(Cpu& c, const Decoded& d) { c.halt_invalid(d); }

    static std::uint16_t load_be16(const std::uint8_t* p)
    {
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    static void store_be16(std::uint8_t* p, std::uint16_t v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }

    // Data accesses: a one-region cache of direct bytes serves RAM and flash
    // without a call; everything else goes through the Bus.
    [[gnu::always_inline]] static std::uint8_t rd8(Cpu& c, std::uint32_t a)
    {
        std::uint32_t off = (a & c.bus_mask_) - c.d_first_;
        if (off <= c.d_span_) {
            c.cb_ = c.d_cb_;
            return c.d_ptr_[off];
        }
        off = (a & c.bus_mask_) - c.io_first_;
        if (off <= c.io_span_) {   // the I/O region of the last device access
            c.cb_ = c.io_cb_;
            return c.io_dev_->read8(a & c.bus_mask_);
        }
        return c.rd8_slow(a);
    }
    [[gnu::always_inline]] static std::uint16_t rd16(Cpu& c, std::uint32_t a)
    {
        std::uint32_t off = (a & c.bus_mask_ & ~1u) - c.d_first_;
        if (off < c.d_span_) {
            c.cw_ = c.d_cw_;
            return load_be16(c.d_ptr_ + off);
        }
        return c.rd16_slow(a);
    }
    // Writes go through a window of direct, writable bytes that holds no
    // cached code (w_*: a run of 64-byte blocks of one region none of which
    // holds a byte of a cached instruction; caching code there closes it).
    // Writes elsewhere go through the Bus, which tells the CPU of changed code.
    // Each word access counts once in the region's write counter.
    [[gnu::always_inline]] static void wr8(Cpu& c, std::uint32_t a, std::uint8_t v)
    {
        std::uint32_t off = (a & c.bus_mask_) - c.w_first_;
        if (off <= c.w_span_) {
            c.cb_ = c.w_cb_;
            c.w_ptr_[off] = v;
            ++*c.w_count_;
            return;
        }
        c.wr8_slow(a, v);
    }
    [[gnu::always_inline]] static void wr16(Cpu& c, std::uint32_t a, std::uint16_t v)
    {
        std::uint32_t off = (a & c.bus_mask_ & ~1u) - c.w_first_;
        if (off < c.w_span_) {
            c.cw_ = c.w_cw_;
            store_be16(c.w_ptr_ + off, v);
            ++*c.w_count_;
            return;
        }
        c.wr16_slow(a, v);
    }
    // Longs: one window check for both words where they lie in the region.
    [[gnu::always_inline]] static std::uint32_t rd32(Cpu& c, std::uint32_t a)
    {
        std::uint32_t off = (a & c.bus_mask_ & ~1u) - c.d_first_;
        if (off + 2 < c.d_span_ && off < c.d_span_) {
            c.cw_ = c.d_cw_;
            return std::uint32_t(load_be16(c.d_ptr_ + off)) << 16 | load_be16(c.d_ptr_ + off + 2);
        }
        std::uint32_t hi = rd16(c, a);
        return hi << 16 | rd16(c, a + 2);
    }
    [[gnu::always_inline]] static void wr32(Cpu& c, std::uint32_t a, std::uint32_t v)
    {
        std::uint32_t off = (a & c.bus_mask_ & ~1u) - c.w_first_;
        if (off + 2 < c.w_span_ && off < c.w_span_) {
            c.cw_ = c.w_cw_;
            store_be16(c.w_ptr_ + off, static_cast<std::uint16_t>(v >> 16));
            store_be16(c.w_ptr_ + off + 2, static_cast<std::uint16_t>(v));
            *c.w_count_ += 2;
            return;
        }
        wr16(c, a, static_cast<std::uint16_t>(v >> 16));
        wr16(c, a + 2, static_cast<std::uint16_t>(v));
    }

    // The decoded instruction at c.pc (from the predecode cache when possible).
    [[gnu::always_inline]] static const Decoded& fetch(Cpu& c)
    {
        std::uint32_t off = (c.pc & c.bus_mask_ & ~1u) - c.c_first_;
        if (off <= c.c_span_) {
            const Decoded& d = c.code_cache_[off];
            if (d.fn) return d;
        }
        return c.fetch_slow();
    }
};

inline void Core::push32(Cpu& c, std::uint32_t v)
{
    c.er[7] -= 4;
    unsigned w = c.cw_;
    wr32(c, c.er[7] & 0xFFFFFF, v);
    c.ck_ = c.cw_;
    c.cw_ = w;
}

inline std::uint32_t Core::pop32(Cpu& c)
{
    unsigned w = c.cw_;
    std::uint32_t v = rd32(c, c.er[7] & 0xFFFFFF);
    c.ck_ = c.cw_;
    c.cw_ = w;
    c.er[7] += 4;
    return v;
}

} // namespace h8::exec
