// Run loop, predecode cache, reset and exception entry of the CPU.
#include "cpu.h"

#include <algorithm>
#include <cstdio>

namespace h8 {

Cpu::Cpu(Bus& bus) : bus_(bus), bus_mask_(bus.decode(0xFFFFFFFFu))
{
    bus_.set_code_observer(this);
}

Cpu::~Cpu()
{
    bus_.set_code_observer(nullptr);
}

void Cpu::rebuild_caches()
{
    generation_ = bus_.generation();
    bus_mask_ = bus_.decode(0xFFFFFFFFu);
    caches_.clear();
    caches_.resize(bus_.regions().size());
    for (auto& r : bus_.regions()) {
        if (r->direct) {
            caches_[r->index].assign(r->last - r->first + 1, Decoded{});
            std::fill(r->code_blocks.begin(), r->code_blocks.end(), 0);
        }
    }
    code_region_ = nullptr;
    code_cache_ = nullptr;
}

void Cpu::code_changed(std::uint32_t first, std::uint32_t last)
{
    if (generation_ != bus_.generation()) return;   // caches rebuilt anyway
    for (auto& r : bus_.regions()) {
        if (!r->direct || last < r->first || first > r->last + 9) continue;
        std::vector<Decoded>& c = caches_[r->index];
        std::uint32_t lo = first >= r->first + 9 ? first - 9 : r->first;
        std::uint32_t hi = last < r->last ? last : r->last;
        for (std::uint32_t a = lo; a <= hi; ++a) c[a - r->first].fn = nullptr;
    }
}

const Decoded& Cpu::fetch()
{
    std::uint32_t a = pc & bus_mask_ & ~1u;
    if (code_region_ && a >= code_region_->first && a <= code_region_->last &&
        generation_ == bus_.generation()) {
        Decoded& d = code_cache_[a - code_region_->first];
        if (d.fn) return d;
    }
    if (generation_ != bus_.generation()) rebuild_caches();
    Region& r = bus_.region_at(a);
    std::uint8_t buf[10];
    if (r.direct && a + 9 <= r.last) {
        Decoded& d = caches_[r.index][a - r.first];
        code_region_ = &r;
        code_cache_ = caches_[r.index].data();
        if (!d.fn) {
            decode(d, r.direct + (a - r.first), 10, pc & 0xFFFFFE, r.cost.word_states);
            bus_.mark_code(r, a);
            bus_.mark_code(r, a + d.len - 1);
        }
        return d;
    }
    // Not cacheable: near a region end or a region without direct bytes.
    for (unsigned i = 0; i < 10; ++i) buf[i] = bus_.peek(a + i);
    unsigned cost = r.cost.word_states;
    decode(scratch_, buf, 10, pc & 0xFFFFFE, cost);
    return scratch_;
}

void Cpu::execute(const Decoded& d)
{
    pc = d.next;
    bus_.advance(d.base);
    d.fn(*this, d);
    bus_.advance(unsigned(d.L) * cb_ + unsigned(d.M) * cw_ + unsigned(d.K) * ck_ +
                 unsigned(d.J) * cj_);
    ++icount_;
}

void Cpu::step()
{
    if (state_ != CpuState::running) return;
    if (hook_) hook_(*this, pc);
    execute(fetch());
}

CpuState Cpu::run_until(std::uint64_t until)
{
    if (hook_) {
        while (state_ == CpuState::running && bus_.now() < until) {
            hook_(*this, pc);
            execute(fetch());
        }
    } else {
        while (state_ == CpuState::running && bus_.now() < until) execute(fetch());
    }
    if (state_ == CpuState::sleeping && bus_.now() < until) bus_.set_now(until);
    return state_;
}

void Cpu::push32(std::uint32_t v)
{
    er[7] -= 4;
    std::uint32_t a = er[7] & 0xFFFFFF;
    ck_ = bus_.region_at(a).cost.word_states;
    bus_.write16(a, static_cast<std::uint16_t>(v >> 16));
    bus_.write16(a + 2, static_cast<std::uint16_t>(v));
}

std::uint32_t Cpu::pop32()
{
    std::uint32_t a = er[7] & 0xFFFFFF;
    ck_ = bus_.region_at(a).cost.word_states;
    std::uint32_t v = std::uint32_t(bus_.read16(a)) << 16;
    v |= bus_.read16(a + 2);
    er[7] += 4;
    return v;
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
    halt_report_.clear();
    ccr = CCR_I;
    pc = read_vector(0) & 0xFFFFFF;
    // Reset exception handling: vector read (2 word accesses) and internal states.
    bus_.advance(2u * cj_ + 4);
}

void Cpu::exception(unsigned vector)
{
    push32(std::uint32_t(ccr) << 24 | (pc & 0xFFFFFF));
    ccr |= CCR_I;
    pc = read_vector(vector * 4u) & 0xFFFFFF;
}

bool Cpu::interrupt(unsigned vector)
{
    if (state_ == CpuState::halted || (ccr & CCR_I)) return false;
    state_ = CpuState::running;
    exception(vector);
    // Interrupt exception handling: stack (2 words), vector (2 words), internal.
    bus_.advance(2u * ck_ + 2u * cj_ + 4);
    return true;
}

void Cpu::halt_invalid(const Decoded& d)
{
    std::uint32_t at = (d.next - d.len) & 0xFFFFFF;
    pc = at;
    halt_addr_ = at;
    state_ = CpuState::halted;
    char buf[64];
    std::snprintf(buf, sizeof buf, "invalid instruction at 0x%06x: %02x %02x", at,
                  bus_.peek(at), bus_.peek(at + 1));
    halt_report_ = buf;
}

} // namespace h8
