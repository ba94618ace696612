// The chip's own control registers: MDCR (the mode pins) and SYSCR
// (software standby, standby timer select, UE, NMIEG, RAME). SYSCR sets the
// interrupt controller's mode (UE) and NMI edge (NMIEG); the board reads
// SSBY when the CPU sleeps.
#pragma once

#include "intc.h"
#include "registers.h"

#include "cpu/bus.h"

#include <cstdint>

namespace board {

namespace syscr {
constexpr std::uint8_t SSBY = 0x80, UE = 0x08, NMIEG = 0x04, RAME = 0x01, fixed = 0x02;
constexpr std::uint8_t reset = 0x0B;   // SSBY 0, STS 000, UE 1, NMIEG 0, RAME 1
} // namespace syscr
constexpr std::uint8_t mdcr_mode7 = 0xC7;   // bits 7-6 read 1, MDS2-0 = 7

// MDCR 0xFFFFF1, SYSCR 0xFFFFF2.
extern const RegisterTable system_registers;
constexpr std::uint32_t system_base = 0xFFFFF1;

class SystemControl : public h8::Device {
public:
    explicit SystemControl(InterruptController& intc) : intc_(intc) {}

    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

    std::uint8_t syscr() const { return syscr_; }
    bool standby_selected() const { return syscr_ & syscr::SSBY; }

private:
    void apply();

    InterruptController& intc_;
    std::uint8_t syscr_ = syscr::reset;
};

} // namespace board
