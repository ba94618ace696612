#include "unmodelled.h"

#include <cstring>

namespace board {

// Reset values from the chip's register tables (the DMAC's address and
// count registers are undefined after reset: 0x00 here).
const UnmodelledRegister unmodelled_table[] = {
    // DMAC channels 0A, 0B, 1A, 1B: MAR (4 bytes), IOAR, ETCR (2), DTCR.
    {"dmac", 0x20, 0x00}, {"dmac", 0x21, 0x00}, {"dmac", 0x22, 0x00}, {"dmac", 0x23, 0x00},
    {"dmac", 0x24, 0x00}, {"dmac", 0x25, 0x00}, {"dmac", 0x26, 0x00}, {"dmac", 0x27, 0x00},
    {"dmac", 0x28, 0x00}, {"dmac", 0x29, 0x00}, {"dmac", 0x2A, 0x00}, {"dmac", 0x2B, 0x00},
    {"dmac", 0x2C, 0x00}, {"dmac", 0x2D, 0x00}, {"dmac", 0x2E, 0x00}, {"dmac", 0x2F, 0x00},
    {"dmac", 0x30, 0x00}, {"dmac", 0x31, 0x00}, {"dmac", 0x32, 0x00}, {"dmac", 0x33, 0x00},
    {"dmac", 0x34, 0x00}, {"dmac", 0x35, 0x00}, {"dmac", 0x36, 0x00}, {"dmac", 0x37, 0x00},
    {"dmac", 0x38, 0x00}, {"dmac", 0x39, 0x00}, {"dmac", 0x3A, 0x00}, {"dmac", 0x3B, 0x00},
    {"dmac", 0x3C, 0x00}, {"dmac", 0x3D, 0x00}, {"dmac", 0x3E, 0x00}, {"dmac", 0x3F, 0x00},
    // D/A standby control; bus controller: chip select control.
    {"d/a", 0x5C, 0xFE},     // DASTCR (unconfirmed)
    {"bus controller", 0x5D, 0xFC}, // DIVCR (unconfirmed)
    {"bus controller", 0x5F, 0x0F}, // CSCR (unconfirmed)
    // TPC: TPMR, TPCR, NDERB, NDERA, NDRB, NDRA, NDRB (alt), NDRA (alt).
    {"tpc", 0xA0, 0xF0}, {"tpc", 0xA1, 0xFF}, {"tpc", 0xA2, 0x00}, {"tpc", 0xA3, 0x00},
    {"tpc", 0xA4, 0x00}, {"tpc", 0xA5, 0x00}, {"tpc", 0xA6, 0x00}, {"tpc", 0xA7, 0x00},
    // D/A: DADR0, DADR1, DACR.
    {"d/a", 0xDC, 0x00}, {"d/a", 0xDD, 0x00}, {"d/a", 0xDE, 0x1F},
    // Bus controller: ABWCR, ASTCR, WCR, WCER, BRCR (unconfirmed in mode 7).
    {"bus controller", 0xEC, 0xFF}, {"bus controller", 0xED, 0xFF},
    {"bus controller", 0xEE, 0xF3}, {"bus controller", 0xEF, 0xFF},
    {"bus controller", 0xF3, 0xFE},
};
const unsigned unmodelled_count = sizeof unmodelled_table / sizeof unmodelled_table[0];

const UnmodelledRegister* UnmodelledModules::find(std::uint8_t low)
{
    for (const auto& r : unmodelled_table)
        if (r.low == low)
            return &r;
    return nullptr;
}

void UnmodelledModules::tell(const UnmodelledRegister& r)
{
    static const char* const modules[] = {"dmac", "d/a", "bus controller", "tpc"};
    for (unsigned i = 0; i < sizeof modules / sizeof modules[0]; ++i) {
        if (std::strcmp(modules[i], r.module) != 0)
            continue;
        if (!(told_ & (1u << i)))
            trace_.log(sched_.now(), "board", "%s is not modelled: its registers read their reset values",
                       r.module);
        told_ |= 1u << i;
    }
}

std::uint8_t UnmodelledModules::read8(std::uint32_t addr)
{
    const UnmodelledRegister* r = find(static_cast<std::uint8_t>(addr));
    if (!r)
        return 0xFF;
    tell(*r);
    return r->reset;
}

void UnmodelledModules::write8(std::uint32_t addr, std::uint8_t)
{
    if (const UnmodelledRegister* r = find(static_cast<std::uint8_t>(addr)))
        tell(*r);
}

} // namespace board
