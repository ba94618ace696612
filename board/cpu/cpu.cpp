// Run loop, predecode cache, reset and exception entry of the CPU.
#include "cpu.h"
#include "core.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <type_traits>

namespace h8 {

using exec::Core;

namespace {
// An instruction starting up to this many bytes before an address covers it.
constexpr std::uint32_t reach = max_instruction_bytes - 1;
} // namespace

Cpu::Cpu(Bus& bus) : bus_(bus), bus_mask_(bus.decode(0xFFFFFFFFu))
{
    bus_.set_code_observer(this);
    bus_.attach_clock(&clock_);
}

Cpu::~Cpu()
{
    bus_.set_code_observer(nullptr);
    bus_.detach_clock();
}

void Cpu::rebuild_caches()
{
    generation_ = bus_.generation();
    bus_mask_ = bus_.decode(0xFFFFFFFFu);
    caches_.clear();
    caches_.resize(bus_.regions().size());
    for (auto& r : bus_.regions()) {
        if (r->direct && r->first <= r->last) {
            // Empty entries past the end: a handler may look at the entry
            // after its own without a bounds check.
            static_assert(std::is_trivially_copyable_v<Decoded> && std::is_aggregate_v<Decoded>);
            void* p = std::calloc(r->last - r->first + 1 + cache_pad, sizeof(Decoded));
            if (!p) throw std::bad_alloc();
            caches_[r->index].reset(static_cast<Decoded*>(p));
            std::fill(r->code_blocks.begin(), r->code_blocks.end(), 0);
        }
    }
    c_first_ = ~0u;
    c_span_ = 0;
    code_cache_ = nullptr;
    d_first_ = ~0u;
    d_span_ = 0;
    d_ptr_ = nullptr;
    close_write_window();
    io_first_ = ~0u;
    io_span_ = 0;
}

void Cpu::code_changed(std::uint32_t first, std::uint32_t last)
{
    if (generation_ != bus_.generation()) return;   // caches rebuilt anyway
    for (auto& r : bus_.regions()) {
        if (!r->direct || r->first > r->last || last < r->first || first > r->last + reach) continue;
        Decoded* c = caches_[r->index].get();
        std::uint32_t lo = first >= r->first + reach ? first - reach : r->first;
        std::uint32_t hi = last < r->last ? last : r->last;
        for (std::uint32_t a = lo; a <= hi; ++a) c[a - r->first].fn = nullptr;
    }
}

void Cpu::layout_changed()
{
    // Leave the fast paths; the next slow path rebuilds the caches.
    c_first_ = ~0u;
    c_span_ = 0;
    d_first_ = ~0u;
    d_span_ = 0;
    close_write_window();
    io_first_ = ~0u;
    io_span_ = 0;
}

bool Cpu::cache_data_region(Region& r)
{
    // Never rebuild the caches in the middle of an instruction (its Decoded
    // lives there): after a remap, data goes through the Bus until the next
    // fetch has rebuilt them.
    if (generation_ != bus_.generation()) return false;
    d_first_ = r.first;
    d_span_ = r.last - r.first;
    d_ptr_ = r.direct;
    d_cb_ = r.cost.byte_states;
    d_cw_ = r.cost.word_states;
    return true;
}

bool Cpu::cache_write_region(Region& r, std::uint32_t e)
{
    // The window: the run of blocks without cached code around e's block.
    if (generation_ != bus_.generation() || !r.direct_writes || r.code_blocks.empty()) return false;
    const std::vector<std::uint8_t>& cb = r.code_blocks;
    std::size_t lo = (e - r.first) >> 6, hi = lo;
    if (cb[lo]) return false;
    while (lo > 0 && !cb[lo - 1]) --lo;
    while (hi + 1 < cb.size() && !cb[hi + 1]) ++hi;
    std::uint32_t first = r.first + static_cast<std::uint32_t>(lo << 6);
    std::uint32_t last = r.first + static_cast<std::uint32_t>((hi << 6) + 63);
    if (last > r.last) last = r.last;
    w_first_ = first;
    w_span_ = last - first;
    w_ptr_ = r.direct + (first - r.first);
    w_count_ = r.write_count ? r.write_count : &no_count_;
    w_cb_ = r.cost.byte_states;
    w_cw_ = r.cost.word_states;
    return true;
}

std::uint8_t Cpu::rd8_slow(std::uint32_t a)
{
    Region& r = bus_.region_at(a);
    std::uint32_t e = bus_.decode(a);
    if (r.direct && e >= r.first && e <= r.last && d_first_ != r.first && cache_data_region(r))
        return Core::rd8(*this, a);
    cb_ = r.cost.byte_states;
    if (r.direct || r.kind == RegionKind::unmapped || r.first > r.last ||
        generation_ != bus_.generation())
        return bus_.read8(a);
    io_first_ = r.first;
    io_span_ = r.last - r.first;
    io_dev_ = r.device;
    io_cb_ = r.cost.byte_states;
    return r.device->read8(e);   // I/O: straight to the device
}

std::uint16_t Cpu::rd16_slow(std::uint32_t a)
{
    Region& r = bus_.region_at(a & ~1u);
    std::uint32_t e = bus_.decode(a & ~1u);
    if (r.direct && e >= r.first && e < r.last && d_first_ != r.first && cache_data_region(r))
        return Core::rd16(*this, a);
    cw_ = r.cost.word_states;
    return bus_.read16(a);
}

void Cpu::wr8_slow(std::uint32_t a, std::uint8_t v)
{
    Region& r = bus_.region_at(a);
    std::uint32_t e = bus_.decode(a);
    if (r.direct_writes && e >= r.first && e <= r.last && cache_write_region(r, e)) {
        Core::wr8(*this, a, v);
        return;
    }
    cb_ = r.cost.byte_states;
    bus_.write8(a, v);
}

void Cpu::wr16_slow(std::uint32_t a, std::uint16_t v)
{
    Region& r = bus_.region_at(a & ~1u);
    std::uint32_t e = bus_.decode(a & ~1u);
    if (r.direct_writes && e >= r.first && e < r.last && cache_write_region(r, e)) {
        Core::wr16(*this, a, v);
        return;
    }
    cw_ = r.cost.word_states;
    bus_.write16(a, v);
}

const Decoded& Cpu::fetch_slow()
{
    if (generation_ != bus_.generation()) rebuild_caches();
    std::uint32_t a = pc & bus_mask_ & ~1u;
    Region& r = bus_.region_at(a);
    if (r.direct && a >= r.first && a + reach <= r.last) {
        Decoded& d = caches_[r.index][a - r.first];
        c_first_ = r.first;
        c_span_ = r.last - reach - r.first;   // starts whose longest instruction lies inside
        code_cache_ = caches_[r.index].get();
        if (!d.fn && !breakpoints_.empty() && breakpoint_at(a)) {
            d = Decoded{};
            d.fn = exec_break;
            d.next = pc & 0xFFFFFE;
            bus_.mark_code(r, a);   // a write there makes it again
            return d;
        }
        if (!d.fn) {
            decode(d, r.direct + (a - r.first), max_instruction_bytes, pc & 0xFFFFFE, r.cost.word_states);
            // Branches, BSR, and JMP/JSR @aa:24: a fixed target, linked
            // when it lies in the same cache.
            if (d.form && (d.form->k[1] == K::PC8 || d.form->k[1] == K::PC16 || d.form->k[1] == K::JA24)) {
                std::uint32_t t = d.num & bus_mask_;
                if (t >= r.first && t + reach <= r.last) {
                    d.jump_ok = true;
                    d.jump = (static_cast<std::int32_t>(t - r.first) - static_cast<std::int32_t>(a - r.first)) *
                             static_cast<std::int32_t>(sizeof(Decoded));
                }
            }
            // Code in a block without code before: the write window may
            // hold it now.
            if (!r.code_blocks[(a - r.first) >> 6] || !r.code_blocks[(a + d.len - 1 - r.first) >> 6])
                close_write_window();
            bus_.mark_code(r, a);
            bus_.mark_code(r, a + d.len - 1);
        }
        return d;
    }
    if (halt_outside_memory && r.kind != RegionKind::flash && r.kind != RegionKind::ram) {
        scratch_[0] = Decoded{};
        scratch_[0].fn = exec_outside;
        scratch_[0].next = pc;
        return scratch_[0];
    }
    // Not cacheable: near a region end or a region without direct bytes.
    if (!breakpoints_.empty() && breakpoint_at(a)) {
        scratch_[0] = Decoded{};
        scratch_[0].fn = exec_break;
        scratch_[0].next = pc & 0xFFFFFE;
        return scratch_[0];
    }
    std::uint8_t buf[max_instruction_bytes];
    for (unsigned i = 0; i < max_instruction_bytes; ++i) buf[i] = bus_.peek(a + i);
    decode(scratch_[0], buf, max_instruction_bytes, pc & 0xFFFFFE, r.cost.word_states);
    return scratch_[0];
}

bool Cpu::breakpoint_at(std::uint32_t decoded) const
{
    return std::find(breakpoints_.begin(), breakpoints_.end(), decoded) != breakpoints_.end();
}

bool Cpu::has_breakpoint(std::uint32_t addr) const
{
    return breakpoint_at(addr & bus_mask_ & ~1u);
}

void Cpu::set_breakpoint(std::uint32_t addr)
{
    std::uint32_t a = addr & bus_mask_ & ~1u;
    if (breakpoint_at(a)) return;
    breakpoints_.push_back(a);
    code_changed(a, a);   // the entry there is made again, as a breakpoint
}

void Cpu::clear_breakpoint(std::uint32_t addr)
{
    std::uint32_t a = addr & bus_mask_ & ~1u;
    auto it = std::find(breakpoints_.begin(), breakpoints_.end(), a);
    if (it == breakpoints_.end()) return;
    breakpoints_.erase(it);
    code_changed(a, a);
}

void Cpu::clear_breakpoints()
{
    while (!breakpoints_.empty()) clear_breakpoint(breakpoints_.back());
}

// The entry of a breakpoint: the chain ends before the instruction there.
void Cpu::exec_break(Cpu& c, const Decoded& d, std::uint64_t clk, std::uint64_t ic)
{
    c.clock_ = clk;
    c.icount_ = ic;
    c.pc = d.next;
    c.break_hit_ = true;
    c.limit_ = 0;
}

void Cpu::step()
{
    if (state_ != CpuState::running || break_hit_) return;
    if (hook_) hook_(*this, pc & 0xFFFFFE);
    limit_ = 0;   // this instruction only
    hold_ = false;
    run_chain();
}

// The instruction after a held one runs alone, whatever the limit or a
// stop request (LDC/ANDC/ORC/XORC to CCR end the chain for this).
void Cpu::run_after_hold()
{
    while (hold_ && state_ == CpuState::running && !break_hit_) {
        hold_ = false;
        if (hook_) hook_(*this, pc & 0xFFFFFE);
        limit_ = 0;
        run_chain();
    }
}

void Cpu::run_chain()
{
    const Decoded& d = Core::fetch(*this);
    unpack_ccr();
    in_chain_ = true;
    d.fn(*this, d, clock_, icount_);
    in_chain_ = false;
    ccr = packed_ccr();
}

CpuState Cpu::run_until(std::uint64_t until)
{
    // A device stops the chain by setting limit_ to 0 (sleep, halt, a stop
    // request); the state and stop_ tell the loop.
    run_after_hold();
    while (state_ == CpuState::running && !break_hit_ && clock_ < until && !stop_) {
        if (hook_) {
            hook_(*this, pc & 0xFFFFFE);   // an odd PC runs from the even address below
            limit_ = 0;
        } else {
            limit_ = until - clock_ > chain_window ? clock_ + chain_window : until;
        }
        run_chain();
        run_after_hold();
    }
    if (state_ == CpuState::sleeping && bus_.now() < until) bus_.set_now(until);
    return state_;
}

void Cpu::push32(std::uint32_t v)
{
    Core::push32(*this, v);
}

std::uint32_t Cpu::pop32()
{
    return Core::pop32(*this);
}

std::uint32_t Cpu::read_vector(std::uint32_t addr)
{
    addr &= 0xFFFFFF;
    cj_ = bus_.region_at(addr).cost.word_states;
    std::uint32_t v = std::uint32_t(bus_.read16(addr)) << 16;
    return v | bus_.read16(addr + 2);
}

void Cpu::reset()
{
    state_ = CpuState::running;
    hold_ = false;
    halt_report_.clear();
    set_ccr(CCR_I);
    pc = read_vector(0) & 0xFFFFFF;
    limit_ = 0;   // from inside an instruction: the chain ends after it
    bus_.advance(unsigned(reset_timing.J) * cj_ + reset_timing.N);
}

void Cpu::exception(unsigned vector)
{
    hold_ = false;
    if (in_chain_) ccr = packed_ccr();   // called from a running instruction
    if (on_exception_entry) on_exception_entry(vector);
    push32(std::uint32_t(ccr) << 24 | (pc & 0xFFFFFF));
    ccr |= exception_sets_ui ? CCR_I | CCR_UI : CCR_I;
    pc = read_vector(vector * 4u) & 0xFFFFFF;
    limit_ = 0;   // from inside an instruction: the chain ends after it
}

bool Cpu::interrupt(unsigned vector)
{
    if (state_ == CpuState::halted || (ccr & CCR_I)) return false;
    accept_interrupt(vector);
    return true;
}

void Cpu::accept_interrupt(unsigned vector)
{
    if (state_ == CpuState::halted) return;
    state_ = CpuState::running;
    exception(vector);
    bus_.advance(unsigned(interrupt_timing.K) * ck_ + unsigned(interrupt_timing.J) * cj_ +
                 interrupt_timing.N);
}

// The handler of an instruction fetched from outside flash and RAM.
void Cpu::exec_outside(Cpu& c, const Decoded& d, std::uint64_t clk, std::uint64_t ic)
{
    c.clock_ = clk;
    c.icount_ = ic;
    c.halt_outside(d.next);
}

void Cpu::halt_outside(std::uint32_t at)
{
    at &= 0xFFFFFE;   // the fetch was from the even address
    pc = at;
    halt_addr_ = at;
    state_ = CpuState::halted;
    limit_ = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "execution outside flash and RAM at 0x%06x", at);
    halt_report_ = buf;
}

std::uint32_t Cpu::running_instruction() const
{
    std::uint32_t next = pc & bus_mask_;
    std::uint32_t found = pc;
    bool found_mem = false;
    for (unsigned len = 2; len <= max_instruction_bytes && !found_mem; len += 2) {
        std::uint32_t off = next - len - c_first_;
        const Decoded* d = off <= c_span_ && code_cache_ ? &code_cache_[off] : nullptr;
        if (!d || !d->fn || d->len != len || (d->next & bus_mask_) != next)
            continue;
        // Two cached instructions may end here; the one with data accesses ran.
        bool mem = d->form && (d->form->t.L || d->form->t.M);
        if (found == pc || mem) {
            found = (d->next - len) & 0xFFFFFF;
            found_mem = mem;
        }
    }
    if (found == pc && scratch_[0].fn && (scratch_[0].next & bus_mask_) == next)
        found = (scratch_[0].next - scratch_[0].len) & 0xFFFFFF;
    return found;
}

void Cpu::halt_invalid(const Decoded& d)
{
    std::uint32_t at = (d.next - d.len) & 0xFFFFFF;
    pc = at;
    halt_addr_ = at;
    state_ = CpuState::halted;
    limit_ = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "invalid instruction at 0x%06x: %02x %02x", at,
                  bus_.peek(at), bus_.peek(at + 1));
    halt_report_ = buf;
}

} // namespace h8
