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
//
// Interrupts: an interrupt controller calls stop_after_instruction() when a
// request becomes acceptable; run_until() then returns after the running
// instruction. It sets interrupt_waiting while any request is up, so that a
// change of CCR.I or UI (LDC, ANDC, ORC, XORC, RTE) stops the CPU too. After
// LDC, ANDC, ORC and XORC to CCR one more instruction runs before the CPU
// can take an interrupt (interrupt_held()).
#pragma once

#include "bus.h"
#include "forms.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace h8 {

// CCR bits.
enum : std::uint8_t {
    CCR_C = 0x01, CCR_V = 0x02, CCR_Z = 0x04, CCR_N = 0x08,
    CCR_U = 0x10, CCR_H = 0x20, CCR_UI = 0x40, CCR_I = 0x80
};

enum class CpuState { running, sleeping, halted };

namespace exec { struct Core; }

// N, Z, V, C and H as the instructions leave them: each writer stores the
// values its flags come from, and a flag is worked out only when read.
struct LazyFlags {
    std::uint32_t n = 0;   // N: bit 31
    std::uint32_t z = 1;   // Z: z == 0
    std::uint64_t c = 0;   // C: bit 32
    std::uint32_t v = 0;   // V: bit 31
    std::uint32_t h = 0;   // H: bit 31
    bool N() const { return n >> 31; }
    bool Z() const { return z == 0; }
    bool C() const { return (c >> 32) & 1; }
    bool V() const { return v >> 31; }
    bool H() const { return h >> 31; }
    // H, N, Z, V, C at their CCR positions.
    unsigned ccr_bits() const
    {
        return unsigned(H()) << 5 | unsigned(N()) << 3 | unsigned(Z()) << 2 | unsigned(V()) << 1 |
               unsigned(C());
    }
    void load(std::uint8_t ccr)
    {
        n = (ccr & CCR_N) ? 0x80000000u : 0;
        z = (ccr & CCR_Z) ? 0 : 1;
        c = std::uint64_t(ccr & CCR_C) << 32;
        v = (ccr & CCR_V) ? 0x80000000u : 0;
        h = (ccr & CCR_H) ? 0x80000000u : 0;
    }
};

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

    // Runs until now() >= until, the CPU halts or a stop is requested
    // (stop_after_instruction); after LDC, ANDC, ORC or XORC to CCR it runs
    // the next instruction first, even past `until`. While asleep the time
    // jumps to `until` (a device may wake it with wake() or interrupt()).
    // Returns the state the CPU is in.
    CpuState run_until(std::uint64_t until);
    // Runs one instruction (nothing when halted or asleep).
    void step();

    // Ends run_until() after the running instruction (or at once between
    // instructions); stays requested until clear_stop().
    void stop_after_instruction()
    {
        stop_ = true;
        limit_ = 0;
    }
    void clear_stop() { stop_ = false; }
    bool stop_requested() const { return stop_; }
    // A request is up (acceptable or masked): a change of CCR.I or UI by an
    // instruction stops the CPU after it, so the controller can decide.
    bool interrupt_waiting = false;
    // The last instruction was LDC, ANDC, ORC or XORC to CCR: no interrupt
    // is taken before the next one has run.
    bool interrupt_held() const { return hold_; }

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
    // The chip's interrupt control mode with SYSCR.UE = 0: an exception
    // entry (interrupt or TRAPA) sets UI as well as I.
    bool exception_sets_ui = false;
    // The entry of an interrupt that an interrupt controller has chosen
    // (no check of I; NMI and the UE = 0 mode need that): wakes the CPU,
    // enters through `vector` with the interrupt's states.
    void accept_interrupt(unsigned vector);

    // Waveforms: an exception entry through `vector` (an interrupt, TRAPA),
    // and every RTE as it runs; no cost when unset.
    std::function<void(unsigned vector)> on_exception_entry;
    std::function<void()> on_rte;

    // Called before every instruction with its address (even: an odd PC
    // fetches from the address below it); no cost when unset.
    using Hook = std::function<void(Cpu&, std::uint32_t pc)>;
    void set_hook(Hook h) { hook_ = std::move(h); }
    const Hook& hook() const { return hook_; }

    // Number of instructions executed so far.
    std::uint64_t instructions() const { return icount_; }

    // Breakpoints (a debugger's): the CPU stops before the instruction at
    // such an address, with at_breakpoint() set until clear_breakpoint_stop().
    // They live in the predecode cache as entries of their own, not in
    // memory, so they cost nothing while none is set.
    void set_breakpoint(std::uint32_t addr);
    void clear_breakpoint(std::uint32_t addr);
    void clear_breakpoints();
    bool has_breakpoint(std::uint32_t addr) const;
    bool at_breakpoint() const { return break_hit_; }
    void clear_breakpoint_stop() { break_hit_ = false; }

private:
    friend struct exec::Core;   // the instruction handlers' access (core.h)

    // While instructions run (inside run_until/step), N, Z, V, C and H live
    // in flags_ (see LazyFlags). ccr keeps I, UI and U current all the time;
    // its other bits are brought up to date when the chain ends (and before
    // an exception entry pushes them).
    LazyFlags flags_;
    bool in_chain_ = false;
    std::uint8_t packed_ccr() const
    {
        return static_cast<std::uint8_t>((ccr & (CCR_I | CCR_UI | CCR_U)) | flags_.ccr_bits());
    }
    void unpack_ccr() { flags_.load(ccr); }
    // The whole CCR from a handler.
    void set_ccr(std::uint8_t v)
    {
        ccr = v;
        unpack_ccr();
    }
    // One chain of handlers from the current PC, up to limit_.
    void run_chain();
    // CCR writes of the instructions: RTE, and LDC/ANDC/ORC/XORC, which
    // hold interrupts off for one instruction (and end the chain for that).
    void set_ccr_by_return(std::uint8_t v)
    {
        std::uint8_t old = ccr;
        set_ccr(v);
        if (interrupt_waiting && ((old ^ v) & (CCR_I | CCR_UI))) stop_after_instruction();
    }
    void set_ccr_held(std::uint8_t v)
    {
        std::uint8_t old = ccr;
        set_ccr(v);
        hold_ = true;
        limit_ = 0;
        if (interrupt_waiting && ((old ^ v) & (CCR_I | CCR_UI))) stop_ = true;
    }
    bool stop_ = false, hold_ = false;
    void run_after_hold();

    void push32(std::uint32_t v);
    std::uint32_t pop32();
    std::uint32_t read_vector(std::uint32_t addr);   // a J access (long)
    void halt_invalid(const Decoded& d);
    void enter_sleep() { state_ = CpuState::sleeping; limit_ = 0; }

    // Access costs of the last data byte/word, stack and vector accesses.
    unsigned cb_ = 2, cw_ = 2, ck_ = 2, cj_ = 2;

    const Decoded& fetch_slow();
    bool breakpoint_at(std::uint32_t decoded) const;
    static void exec_break(Cpu& c, const Decoded& d, std::uint64_t clk, std::uint64_t ic);
    std::vector<std::uint32_t> breakpoints_;   // decoded, even addresses
    bool break_hit_ = false;
    static void exec_outside(Cpu& c, const Decoded& d, std::uint64_t clk, std::uint64_t ic);
    // Handlers run the next instruction themselves (threaded dispatch) while
    // now() < limit_; with a hook, one at a time (limit_ 0). run_until keeps
    // limit_ at most chain_window states ahead so that a chain of calls that
    // the compiler did not turn into jumps stays shallow.
    static constexpr std::uint64_t chain_window = 512;
    std::uint64_t clock_ = 0;   // the state counter (Bus::now() reads it)
    std::uint64_t limit_ = 0;   // end of the current chain; 0 stops
    std::uint64_t icount_ = 0;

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
    // Per region with direct bytes: an entry per byte address, from calloc,
    // so that the pages of a large region (6 MB for the flash) cost nothing
    // until code is cached there. An all-zero Decoded is an empty entry.
    struct FreeEntries {
        void operator()(Decoded* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<Decoded[], FreeEntries>> caches_;
    static constexpr std::size_t cache_pad = 16;
    static_assert(cache_pad > max_instruction_bytes);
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
    // The write counter of the window's region (Region::write_count), or
    // no_count_: counted without a test in the fast path.
    std::uint64_t* w_count_ = &no_count_;
    std::uint64_t no_count_ = 0;
    std::uint8_t w_cb_ = 2, w_cw_ = 2;
    std::uint8_t d_cb_ = 2, d_cw_ = 2;
    // The last I/O region (device without direct bytes) read bytewise.
    std::uint32_t io_first_ = ~0u, io_span_ = 0;
    Device* io_dev_ = nullptr;
    std::uint8_t io_cb_ = 3;
};

} // namespace h8
