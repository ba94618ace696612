// On-chip modules the board does not model (DMAC, TPC, D/A, bus
// controller): their registers read their reset values and
// take writes without effect; the trace says once per module that a
// program touched it (and the chip map reports every access, as for
// unmapped space).
#pragma once

#include "registers.h"
#include "scheduler.h"
#include "trace.h"

#include "cpu/bus.h"

#include <array>
#include <cstdint>

namespace board {

// A module that is not modelled and its registers, with offsets from
// 0xFFFF00 (the low address byte).
struct UnmodelledModule {
    const char* name;
    RegisterTable registers;
};
constexpr std::uint32_t unmodelled_base = 0xFFFF00;
extern const UnmodelledModule unmodelled_modules[];
extern const unsigned unmodelled_module_count;

class UnmodelledModules : public h8::Device {
public:
    UnmodelledModules(Scheduler& sched, Trace& trace);
    void reset() { told_ = 0; }
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

private:
    // The byte's module (index + 1; 0: none) and its reset value.
    struct Byte {
        std::uint8_t module = 0, reset = 0xFF;
    };
    const Byte* find(std::uint32_t addr) const;
    void tell(unsigned module);

    Scheduler& sched_;
    Trace& trace_;
    std::array<Byte, 256> bytes_{};
    unsigned told_ = 0;   // one bit per module
};

} // namespace board
