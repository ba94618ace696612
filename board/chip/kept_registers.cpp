/*
 * Serves byte accesses to two registers from one table that pairs each address with its layout and
 * the bits that ask for missing behaviour. Both accesses go through find, whose index also selects
 * the stored byte and the bit of told_ that silences repeated messages. A reset restores the
 * values but leaves told_ alone, so a message already traced does not return after it.
 */
#include "kept_registers.h"

namespace board {

namespace {
constexpr Register mstcr[] = {
    // name  offset size reset read-mask counts source
    {"MSTCR", 0, 1, 0x40, 0xBF, false, "recalled (manual's power-down section): bit 6 reads 1"},
};
constexpr Register ramcr[] = {
    {"RAMCR", 0, 1, 0xF0, 0x0F, false, "recalled (H8/3048F flash section): 0xFF47, bits 7-4 read 1"},
};

// What a write asks for that is not modelled.
struct Kept {
    std::uint32_t addr;
    const Register& reg;
    std::uint8_t effect;   // the bits that ask for it
    const char* what;
};
const Kept kept[2] = {
    {mstcr_base, mstcr[0], 0xBF, "module standby and the phi output stop"},
    {ramcr_base, ramcr[0], 0x08, "RAM emulation of a flash block"},
};
} // namespace

const RegisterTable mstcr_registers = table_of(mstcr);
const RegisterTable ramcr_registers = table_of(ramcr);

void KeptRegisters::reset()
{
    for (unsigned i = 0; i < 2; ++i)
        value_[i] = static_cast<std::uint8_t>(kept[i].reg.reset);
}

int KeptRegisters::find(std::uint32_t addr) const
{
    for (int i = 0; i < 2; ++i)
        if ((kept[i].addr & 0xFF) == (addr & 0xFF))
            return i;
    return -1;
}

std::uint8_t KeptRegisters::read8(std::uint32_t addr)
{
    int i = find(addr);
    return i < 0 ? 0xFF : value_[i];
}

void KeptRegisters::write8(std::uint32_t addr, std::uint8_t v)
{
    int i = find(addr);
    if (i < 0)
        return;
    const Kept& k = kept[i];
    // Bits outside the read mask come from the reset value, so writing 0x00 to MSTCR stores 0x40
    // and writing 0x08 to RAMCR stores 0xF8.
    value_[i] = static_cast<std::uint8_t>((v & k.reg.read_mask) | (k.reg.reset & ~k.reg.read_mask));
    if ((value_[i] & k.effect) && !(told_ & (1u << i))) {
        told_ |= 1u << i;
        trace_.log(sched_.now(), "board", "%s 0x%02x: %s is not modelled (value kept)", k.reg.name, value_[i],
                   k.what);
    }
}

} // namespace board
