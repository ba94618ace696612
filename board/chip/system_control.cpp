/*
 * Holds SYSCR and passes its UE and NMIEG bits to the interrupt controller on reset and on each
 * write, so both stay in step; MDCR reads as a constant.
 */
#include "system_control.h"

namespace board {

namespace {
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"MDCR", 0, 1, mdcr_mode7, 0x00, false, "recalled: mode 7, bits 7-6 read 1; read-only"},
    {"SYSCR", 1, 1, syscr::reset, 0xFD, false, "recalled: bit 1 reads 1"},
};
} // namespace

const RegisterTable system_registers = table_of(registers);

void SystemControl::reset()
{
    syscr_ = syscr::reset;
    apply();
}

void SystemControl::apply()
{
    intc_.set_ue(syscr_ & syscr::UE);
    intc_.set_nmi_edge(syscr_ & syscr::NMIEG);
}

std::uint8_t SystemControl::read8(std::uint32_t addr)
{
    switch ((addr - system_base) & 0xFF) {
    case 0: return mdcr_mode7;
    case 1: return syscr_;
    default: return 0xFF;
    }
}

void SystemControl::write8(std::uint32_t addr, std::uint8_t v)
{
    if (((addr - system_base) & 0xFF) != 1)
        return;   // MDCR is read-only
    // The reserved bit is forced on here, so reads need no masking: writing 0x08 stores 0x0A.
    syscr_ = static_cast<std::uint8_t>(v | syscr::fixed);
    apply();
}

} // namespace board
