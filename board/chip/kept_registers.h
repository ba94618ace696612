// Two control registers the board keeps without modelling what they do:
// MSTCR (module standby) and RAMCR (the flash chip's RAM emulation of
// flash blocks). They read their reset values, keep what is written in their
// writable bits, and the trace says once per register when a write asks for
// the function that is not modelled.
//
// Register table (addresses: low byte of 0xFFFFxx; source: the hardware
// manual's register appendix as recalled, see below):
//   0x5E MSTCR 0x40  PSTOP 7 (phi clock output stop), bit 6 reserved
//                    (reads 1), MSTOP5-0 5-0: module standby of the ITU,
//                    SCI0, SCI1, DMAC, refresh controller, A/D converter
//   0x47 RAMCR 0xF0  bits 7-4 reserved (read 1), RAMS 3 (RAM over a flash
//                    block), RAM2-0 2-0 (which block)
// RAMCR's address is the H8/3048F's (the H8/3052F's RAMCR is at 0x47 too);
// the board's H8 reference had it at 0x48, recalled.
#pragma once

#include "cpu/bus.h"
#include "scheduler.h"
#include "trace.h"

#include <cstdint>

namespace board {

struct KeptRegisterInfo {
    const char* name;
    std::uint8_t low;        // address: low byte of 0xFFFFxx
    std::uint8_t reset;
    std::uint8_t fixed;      // bits that read 1 whatever is written
    std::uint8_t effect;     // bits whose function is not modelled
    const char* what;        // that function, for the trace
};

namespace kept_reg {
constexpr std::uint8_t MSTCR = 0x5E, RAMCR = 0x47;
}

extern const KeptRegisterInfo kept_register_table[2];

class KeptRegisters : public h8::Device {
public:
    KeptRegisters(Scheduler& sched, Trace& trace) : sched_(sched), trace_(trace) { reset(); }
    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

private:
    int find(std::uint8_t low) const;

    Scheduler& sched_;
    Trace& trace_;
    std::uint8_t value_[2] = {};
    unsigned told_ = 0;
};

} // namespace board
