/*
 * Logs each instruction with its effects, found by comparing the registers saved before it with
 * those the CPU holds when the next one starts. The last instruction has no successor, so its line
 * needs a separate flush().
 */
#include "insn_trace.h"

#include "cpu/disasm.h"

#include <algorithm>
#include <cstdio>

namespace board {

void InstructionTrace::before(h8::Bus& bus, const h8::Cpu& cpu, std::uint32_t pc, States now)
{
    // Must come first: it still needs the listing and registers of the previous instruction, which
    // are overwritten below.
    flush(cpu);
    listing_ = h8::listing_at(bus, pc);
    std::replace(listing_.begin(), listing_.end(), '\t', ' ');
    while (!listing_.empty() && listing_.back() == ' ')
        listing_.pop_back();
    if (symbols) {
        std::string name = symbols->describe(pc);
        // The first space ends the address, so the name goes right behind it.
        std::size_t gap = listing_.find(' ');
        if (!name.empty() && gap != std::string::npos)
            listing_.insert(gap, " <" + name + ">");
    }
    std::copy(std::begin(cpu.er), std::end(cpu.er), er_.begin());
    ccr_ = cpu.ccr;
    at_ = now;
    pending_ = true;
}

void InstructionTrace::flush(const h8::Cpu& cpu)
{
    if (!pending_)
        return;
    pending_ = false;
    std::string effects;
    char buf[48];
    for (unsigned n = 0; n < 8; ++n)
        if (cpu.er[n] != er_[n]) {
            std::snprintf(buf, sizeof buf, " er%u=0x%08x", n, cpu.er[n]);
            effects += buf;
        }
    std::snprintf(buf, sizeof buf, " ccr=0x%02x", cpu.ccr);
    effects += buf;
    static const char* const names[8] = {"C", "V", "Z", "N", "U", "H", "UI", "I"};
    for (int bit = 7; bit >= 0; --bit)
        if (cpu.ccr & (1u << bit)) {
            effects += ' ';
            effects += names[bit];
        }
    trace_.log(at_, "insn", "%s =>%s", listing_.c_str(), effects.c_str());
}

} // namespace board
