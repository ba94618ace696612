// On-chip modules the board does not model (DMAC, TPC, D/A, bus
// controller): their registers read their reset values and
// take writes without effect; the trace says once per module that a
// program touched it.
#pragma once

#include "cpu/bus.h"
#include "scheduler.h"
#include "trace.h"

#include <cstdint>

namespace board {

struct UnmodelledRegister {
    const char* module;
    std::uint8_t low;      // address: low byte of 0xFFFFxx
    std::uint8_t reset;
};
// One entry per register byte; values the manual leaves undefined are 0x00.
extern const UnmodelledRegister unmodelled_table[];
extern const unsigned unmodelled_count;

class UnmodelledModules : public h8::Device {
public:
    UnmodelledModules(Scheduler& sched, Trace& trace) : sched_(sched), trace_(trace) {}
    void reset() { told_ = 0; }
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

private:
    const UnmodelledRegister* find(std::uint8_t low);
    void tell(const UnmodelledRegister& r);

    Scheduler& sched_;
    Trace& trace_;
    unsigned told_ = 0;   // one bit per module, in the order of first appearance
};

} // namespace board
