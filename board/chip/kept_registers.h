// Two control registers the board keeps without modelling what they do:
// MSTCR (module standby) and RAMCR (the flash chip's RAM emulation of
// flash blocks). They read their reset values, keep what is written in their
// writable bits, and the trace says once per register when a write asks for
// the function that is not modelled.
//
// Register tables (sources in kept_registers.cpp, the hardware manual's
// register appendix as recalled):
//   0xFFFF5E MSTCR 0x40  PSTOP 7 (phi clock output stop), bit 6 reserved
//                        (reads 1), MSTOP5-0 5-0: module standby of the ITU,
//                        SCI0, SCI1, DMAC, refresh controller, A/D converter
//   0xFFFF47 RAMCR 0xF0  bits 7-4 reserved (read 1), RAMS 3 (RAM over a
//                        flash block), RAM2-0 2-0 (which block)
// RAMCR's address is the H8/3048F's as recalled from its manual (0xFF47, as
// on the H8/3052F); the board's H8 reference had it at 0x48, also recalled.
#pragma once

#include "registers.h"
#include "scheduler.h"
#include "trace.h"

#include "cpu/bus.h"

#include <cstdint>

namespace board {

extern const RegisterTable mstcr_registers, ramcr_registers;
constexpr std::uint32_t mstcr_base = 0xFFFF5E, ramcr_base = 0xFFFF47;

class KeptRegisters : public h8::Device {
public:
    KeptRegisters(Scheduler& sched, Trace& trace) : sched_(sched), trace_(trace) { reset(); }
    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

private:
    int find(std::uint32_t addr) const;

    Scheduler& sched_;
    Trace& trace_;
    std::uint8_t value_[2] = {};
    unsigned told_ = 0;
};

} // namespace board
