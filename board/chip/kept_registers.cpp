#include "kept_registers.h"

namespace board {

const KeptRegisterInfo kept_register_table[2] = {
    {"MSTCR", kept_reg::MSTCR, 0x40, 0x40, 0xBF, "module standby and the phi output stop"},
    {"RAMCR", kept_reg::RAMCR, 0xF0, 0xF0, 0x08, "RAM emulation of a flash block"},
};

void KeptRegisters::reset()
{
    for (unsigned i = 0; i < 2; ++i)
        value_[i] = kept_register_table[i].reset;
}

int KeptRegisters::find(std::uint8_t low) const
{
    for (int i = 0; i < 2; ++i)
        if (kept_register_table[i].low == low)
            return i;
    return -1;
}

std::uint8_t KeptRegisters::read8(std::uint32_t addr)
{
    int i = find(static_cast<std::uint8_t>(addr));
    return i < 0 ? 0xFF : value_[i];
}

void KeptRegisters::write8(std::uint32_t addr, std::uint8_t v)
{
    int i = find(static_cast<std::uint8_t>(addr));
    if (i < 0)
        return;
    const KeptRegisterInfo& r = kept_register_table[i];
    value_[i] = static_cast<std::uint8_t>(v | r.fixed);
    if ((value_[i] & r.effect) && !(told_ & (1u << i))) {
        told_ |= 1u << i;
        trace_.log(sched_.now(), "board", "%s 0x%02x: %s is not modelled (value kept)", r.name, value_[i], r.what);
    }
}

} // namespace board
