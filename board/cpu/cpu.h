// The H8/300H CPU in advanced mode (24-bit addresses, 32-bit stack entries).
//
// Use:
//   h8::Bus bus(20);                       // 20-bit address decoding
//   bus.map_memory(flash, h8::on_chip_memory_cost, h8::RegionKind::flash);
//   h8::Cpu cpu(bus);
//   cpu.reset();                           // PC from the reset vector
//   cpu.run_until(bus.now() + 1000000);    // run a bounded number of states
//
// Every instruction advances bus.now() by its execution states (the chip
// manual's I*S_I + J*S_J + K*S_K + L*S_L + M*S_M + N, with the access costs
// of the regions it touches; the counts come from forms_table.cpp).
// Predecoded instructions are cached for regions with direct bytes and
// dropped whenever those bytes change (CPU writes, Bus::poke,
// Bus::invalidate).
//
// Devices are called during an instruction's data accesses. A device that
// must reset the chip or raise an interrupt should do it between run_until()
// slices (the board runs the CPU up to its next event); called from inside an
// access, reset()/interrupt() take effect but the running instruction still
// completes its register writes.
#pragma once

#include "bus.h"
#include "forms.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace h8 {

// CCR bits.
enum : std::uint8_t {
    CCR_C = 0x01, CCR_V = 0x02, CCR_Z = 0x04, CCR_N = 0x08,
    CCR_U = 0x10, CCR_H = 0x20, CCR_UI = 0x40, CCR_I = 0x80
};

enum class CpuState { running, sleeping, halted };

class Cpu : private CodeObserver {
public:
    // One Cpu per Bus; the Bus must outlive it. The Cpu keeps the state
    // counter that Bus::now() reads (taking over the Bus's current value).
    explicit Cpu(Bus& bus);
    ~Cpu() override;
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    Bus& bus() { return bus_; }
    std::uint64_t now() const { return clock_; }

    // Registers. er[0..7] are ER0..ER7 (ER7 = SP). Byte register numbers
    // 0..7 are R0H..R7H, 8..15 R0L..R7L; word numbers 0..7 R0..R7, 8..15 E0..E7.
    std::uint32_t er[8] = {};
    std::uint32_t pc = 0;     // 24 bits
    // Current outside run_until()/step() (and I, UI, U always; a device
    // called during an access sees the other bits as they were when the
    // slice began).
    std::uint8_t ccr = CCR_I;

    // (Branch-free: the register number selects a shift.)
    std::uint8_t r8(unsigned n) const
    {
        return static_cast<std::uint8_t>(er[n & 7] >> (8 - (n & 8)));
    }
    void set_r8(unsigned n, std::uint8_t v)
    {
        unsigned sh = 8 - (n & 8);
        std::uint32_t& r = er[n & 7];
        r = (r & ~(0xFFu << sh)) | std::uint32_t(v) << sh;
    }
    std::uint16_t r16(unsigned n) const
    {
        return static_cast<std::uint16_t>(er[n & 7] >> ((n & 8) << 1));
    }
    void set_r16(unsigned n, std::uint16_t v)
    {
        unsigned sh = (n & 8) << 1;
        std::uint32_t& r = er[n & 7];
        r = (r & ~(0xFFFFu << sh)) | std::uint32_t(v) << sh;
    }
    // (Ends a running chain of instructions: the next one comes from the new PC.)
    void set_pc(std::uint32_t a)
    {
        pc = a & 0xFFFFFF;
        limit_ = 0;
    }

    // Reset: I = 1, PC from the reset vector (4 bytes at 0). Takes the
    // states of the vector fetch. Leaves the other registers alone.
    void reset();
    // Starts (or continues) execution at addr without a reset, e.g. where a
    // boot program would jump.
    void start_at(std::uint32_t addr)
    {
        set_pc(addr);
        state_ = CpuState::running;
        unpack_ccr();   // a caller may have set ccr just before
    }

    // Runs until now() >= until or the CPU halts. While asleep the time
    // jumps to `until` (a device may wake it with wake() or interrupt()).
    // Returns the state the CPU is in.
    CpuState run_until(std::uint64_t until);
    // Runs one instruction (nothing when halted or asleep).
    void step();

    CpuState state() const { return state_; }
    void wake() { if (state_ == CpuState::sleeping) state_ = CpuState::running; }
    // Halted by an invalid instruction: e.g.
    // "invalid instruction at 0x00f300: 57 80".
    const std::string& halt_report() const { return halt_report_; }
    std::uint32_t halt_address() const { return halt_addr_; }

    // With this set, fetching an instruction from anything but flash or RAM
    // halts the CPU ("execution outside flash and RAM at 0x...").
    bool halt_outside_memory = false;
    void halt_outside(std::uint32_t at);
    // The address of the instruction that is running, for a device called
    // during its data access (from the predecoded instruction that ends at
    // the PC; the PC itself when none is known).
    std::uint32_t running_instruction() const;

    // Exception entry through vector `vector` (advanced mode: 4-byte entries):
    // pushes CCR:PC as one long, sets I, jumps. interrupt() does this only
    // when not masked by I (and wakes the CPU from SLEEP); returns whether
    // the interrupt was taken.
    void exception(unsigned vector);
    bool interrupt(unsigned vector);
    // The entry of an interrupt that an interrupt controller has chosen
    // (no check of I; NMI and the UE = 0 mode need that): wakes the CPU,
    // enters through `vector` with the interrupt's states.
    void accept_interrupt(unsigned vector);

    // Called before every instruction with its address; no cost when unset.
    using Hook = std::function<void(Cpu&, std::uint32_t pc)>;
    void set_hook(Hook h) { hook_ = std::move(h); }

    // Number of instructions executed so far.
    std::uint64_t instructions() const { return icount_; }

    // --- used by the instruction handlers -------------------------------
    // While instructions run (inside run_until/step), N, Z, V, C and H live
    // in f_*: each writer stores the values its flags come from, and a flag
    // is worked out only when read. ccr keeps I, UI and U current all the
    // time; its other bits are brought up to date when the chain ends (and
    // before an exception entry pushes them).
    std::uint32_t f_n_ = 0;   // N: bit 31
    std::uint32_t f_z_ = 1;   // Z: f_z_ == 0
    std::uint64_t f_c_ = 0;   // C: bit 32
    std::uint32_t f_v_ = 0;   // V: bit 31
    std::uint32_t f_h_ = 0;   // H: bit 31
    bool in_chain_ = false;
    bool fl_n() const { return f_n_ >> 31; }
    bool fl_z() const { return f_z_ == 0; }
    bool fl_c() const { return (f_c_ >> 32) & 1; }
    bool fl_v() const { return f_v_ >> 31; }
    bool fl_h() const { return f_h_ >> 31; }
    std::uint8_t packed_ccr() const
    {
        return static_cast<std::uint8_t>((ccr & (CCR_I | CCR_UI | CCR_U)) | unsigned(fl_h()) << 5 |
                                         unsigned(fl_n()) << 3 | unsigned(fl_z()) << 2 |
                                         unsigned(fl_v()) << 1 | unsigned(fl_c()));
    }
    // One chain of handlers from the current PC, up to limit_.
    void run_chain();
    void unpack_ccr()
    {
        f_n_ = (ccr & CCR_N) ? 0x80000000u : 0;
        f_z_ = (ccr & CCR_Z) ? 0 : 1;
        f_c_ = std::uint64_t(ccr & CCR_C) << 32;
        f_v_ = (ccr & CCR_V) ? 0x80000000u : 0;
        f_h_ = (ccr & CCR_H) ? 0x80000000u : 0;
    }
    // The whole CCR from a handler.
    std::uint8_t get_ccr() const { return packed_ccr(); }
    void set_ccr(std::uint8_t v)
    {
        ccr = v;
        unpack_ccr();
    }
    // Data accesses: a one-region cache of direct bytes serves RAM and flash
    // without a call; everything else goes through the Bus.
    [[gnu::always_inline]] std::uint8_t rd8(std::uint32_t a)
    {
        std::uint32_t off = (a & bus_mask_) - d_first_;
        if (off <= d_span_) {
            cb_ = d_cb_;
            return d_ptr_[off];
        }
        off = (a & bus_mask_) - io_first_;
        if (off <= io_span_) {   // the I/O region of the last device access
            cb_ = io_cb_;
            return io_dev_->read8(a & bus_mask_);
        }
        return rd8_slow(a);
    }
    [[gnu::always_inline]] std::uint16_t rd16(std::uint32_t a)
    {
        std::uint32_t off = (a & bus_mask_ & ~1u) - d_first_;
        if (off < d_span_) {
            cw_ = d_cw_;
            return load_be16(d_ptr_ + off);
        }
        return rd16_slow(a);
    }
    // Writes go through a window of direct, writable bytes that holds no
    // cached code (w_*: a run of 64-byte blocks of one region none of which
    // holds a byte of a cached instruction; caching code there closes it).
    // Writes elsewhere go through the Bus, which tells the CPU of changed code.
    [[gnu::always_inline]] void wr8(std::uint32_t a, std::uint8_t v)
    {
        std::uint32_t off = (a & bus_mask_) - w_first_;
        if (off <= w_span_) {
            cb_ = w_cb_;
            w_ptr_[off] = v;
            return;
        }
        wr8_slow(a, v);
    }
    [[gnu::always_inline]] void wr16(std::uint32_t a, std::uint16_t v)
    {
        std::uint32_t off = (a & bus_mask_ & ~1u) - w_first_;
        if (off < w_span_) {
            cw_ = w_cw_;
            store_be16(w_ptr_ + off, v);
            return;
        }
        wr16_slow(a, v);
    }
    // Longs: one window check for both words where they lie in the region.
    [[gnu::always_inline]] std::uint32_t rd32(std::uint32_t a)
    {
        std::uint32_t off = (a & bus_mask_ & ~1u) - d_first_;
        if (off + 2 < d_span_ && off < d_span_) {
            cw_ = d_cw_;
            return std::uint32_t(load_be16(d_ptr_ + off)) << 16 | load_be16(d_ptr_ + off + 2);
        }
        std::uint32_t hi = rd16(a);
        return hi << 16 | rd16(a + 2);
    }
    [[gnu::always_inline]] void wr32(std::uint32_t a, std::uint32_t v)
    {
        std::uint32_t off = (a & bus_mask_ & ~1u) - w_first_;
        if (off + 2 < w_span_ && off < w_span_) {
            cw_ = w_cw_;
            store_be16(w_ptr_ + off, static_cast<std::uint16_t>(v >> 16));
            store_be16(w_ptr_ + off + 2, static_cast<std::uint16_t>(v));
            return;
        }
        wr16(a, static_cast<std::uint16_t>(v >> 16));
        wr16(a + 2, static_cast<std::uint16_t>(v));
    }
    static std::uint16_t load_be16(const std::uint8_t* p)
    {
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    static void store_be16(std::uint8_t* p, std::uint16_t v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }
    void push32(std::uint32_t v);
    std::uint32_t pop32();
    std::uint32_t read_vector(std::uint32_t addr);   // a J access (long)
    void halt_invalid(const Decoded& d);
    void enter_sleep() { state_ = CpuState::sleeping; limit_ = 0; }
    unsigned data_byte_cost() const { return cb_; }

    // Access costs of the last data byte/word, stack and vector accesses.
    unsigned cb_ = 2, cw_ = 2, ck_ = 2, cj_ = 2;

    // The decoded instruction at pc (from the predecode cache when possible).
    [[gnu::always_inline]] const Decoded& fetch()
    {
        std::uint32_t off = (pc & bus_mask_ & ~1u) - c_first_;
        if (off <= c_span_) {
            const Decoded& d = code_cache_[off];
            if (d.fn) return d;
        }
        return fetch_slow();
    }
    const Decoded& fetch_slow();
    // Handlers run the next instruction themselves (threaded dispatch) while
    // now() < limit_; with a hook, one at a time (limit_ 0). run_until keeps
    // limit_ at most chain_window states ahead so that a chain of calls that
    // the compiler did not turn into jumps stays shallow.
    static constexpr std::uint64_t chain_window = 512;
    std::uint64_t clock_ = 0;   // the state counter (Bus::now() reads it)
    std::uint64_t limit_ = 0;   // end of the current chain; 0 stops
    std::uint64_t icount_ = 0;

private:
    void code_changed(std::uint32_t first, std::uint32_t last) override;
    void layout_changed() override;
    std::uint8_t rd8_slow(std::uint32_t a);
    std::uint16_t rd16_slow(std::uint32_t a);
    void wr8_slow(std::uint32_t a, std::uint8_t v);
    void wr16_slow(std::uint32_t a, std::uint16_t v);
    bool cache_data_region(Region& r);
    bool cache_write_region(Region& r, std::uint32_t e);
    void close_write_window()
    {
        w_first_ = ~0u;
        w_span_ = 0;
    }

    void rebuild_caches();

    Bus& bus_;
    std::uint32_t bus_mask_;
    CpuState state_ = CpuState::running;
    std::string halt_report_;
    std::uint32_t halt_addr_ = 0;
    Hook hook_;
    unsigned generation_ = ~0u;
    std::vector<std::vector<Decoded>> caches_;   // per region (direct ones)
    static constexpr std::size_t cache_pad = 16;   // > longest instruction
    Decoded scratch_[cache_pad + 1];   // an uncached instruction, then empty entries
    // The region the last instruction came from (fast path).
    std::uint32_t c_first_ = ~0u, c_span_ = 0;   // first ~0: empty
    Decoded* code_cache_ = nullptr;
    // The region of the last direct data access (fast path).
    std::uint32_t d_first_ = ~0u, d_span_ = 0;
    std::uint8_t* d_ptr_ = nullptr;
    // The write window (fast path; first ~0: closed).
    std::uint32_t w_first_ = ~0u, w_span_ = 0;
    std::uint8_t* w_ptr_ = nullptr;
    std::uint8_t w_cb_ = 2, w_cw_ = 2;
    std::uint8_t d_cb_ = 2, d_cw_ = 2;
    // The last I/O region (device without direct bytes) read bytewise.
    std::uint32_t io_first_ = ~0u, io_span_ = 0;
    Device* io_dev_ = nullptr;
    std::uint8_t io_cb_ = 3;
};

} // namespace h8
