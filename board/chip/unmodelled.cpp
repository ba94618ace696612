/*
 * Answers for on-chip modules that have no behaviour here: reads give fixed reset values, writes
 * are dropped, and the first access to a module leaves a line in the trace. Constant tables list
 * the registers by low address byte, and the constructor spreads them over a 256-entry array, so
 * an access is one index rather than a search. find() yields the entry, or null where no table has
 * a register, and tell() keeps a bit per module until reset() clears them.
 */
#include "unmodelled.h"

namespace board {

namespace {
// Reset values from the chip's register tables (the DMAC's address and
// count registers are undefined after reset: 0x00 here). One entry per byte.
constexpr Register dmac[] = {
    // name  offset size reset read-mask counts source
    {"MAR0AR", 0x20, 1, 0x00, 0xFF, false, "recalled"}, {"MAR0AE", 0x21, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR0AH", 0x22, 1, 0x00, 0xFF, false, "recalled"}, {"MAR0AL", 0x23, 1, 0x00, 0xFF, false, "recalled"},
    {"ETCR0AH", 0x24, 1, 0x00, 0xFF, false, "recalled"}, {"ETCR0AL", 0x25, 1, 0x00, 0xFF, false, "recalled"},
    {"IOAR0A", 0x26, 1, 0x00, 0xFF, false, "recalled"}, {"DTCR0A", 0x27, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR0BR", 0x28, 1, 0x00, 0xFF, false, "recalled"}, {"MAR0BE", 0x29, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR0BH", 0x2A, 1, 0x00, 0xFF, false, "recalled"}, {"MAR0BL", 0x2B, 1, 0x00, 0xFF, false, "recalled"},
    {"ETCR0BH", 0x2C, 1, 0x00, 0xFF, false, "recalled"}, {"ETCR0BL", 0x2D, 1, 0x00, 0xFF, false, "recalled"},
    {"IOAR0B", 0x2E, 1, 0x00, 0xFF, false, "recalled"}, {"DTCR0B", 0x2F, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR1AR", 0x30, 1, 0x00, 0xFF, false, "recalled"}, {"MAR1AE", 0x31, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR1AH", 0x32, 1, 0x00, 0xFF, false, "recalled"}, {"MAR1AL", 0x33, 1, 0x00, 0xFF, false, "recalled"},
    {"ETCR1AH", 0x34, 1, 0x00, 0xFF, false, "recalled"}, {"ETCR1AL", 0x35, 1, 0x00, 0xFF, false, "recalled"},
    {"IOAR1A", 0x36, 1, 0x00, 0xFF, false, "recalled"}, {"DTCR1A", 0x37, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR1BR", 0x38, 1, 0x00, 0xFF, false, "recalled"}, {"MAR1BE", 0x39, 1, 0x00, 0xFF, false, "recalled"},
    {"MAR1BH", 0x3A, 1, 0x00, 0xFF, false, "recalled"}, {"MAR1BL", 0x3B, 1, 0x00, 0xFF, false, "recalled"},
    {"ETCR1BH", 0x3C, 1, 0x00, 0xFF, false, "recalled"}, {"ETCR1BL", 0x3D, 1, 0x00, 0xFF, false, "recalled"},
    {"IOAR1B", 0x3E, 1, 0x00, 0xFF, false, "recalled"}, {"DTCR1B", 0x3F, 1, 0x00, 0xFF, false, "recalled"},
};
// Entries need not be contiguous or sorted, since the constructor places each one by its offset.
constexpr Register da[] = {
    {"DASTCR", 0x5C, 1, 0xFE, 0xFF, false, "recalled"},
    {"DADR0", 0xDC, 1, 0x00, 0xFF, false, "recalled"},
    {"DADR1", 0xDD, 1, 0x00, 0xFF, false, "recalled"},
    {"DACR", 0xDE, 1, 0x1F, 0xFF, false, "recalled"},
};
constexpr Register bus_controller[] = {
    {"DIVCR", 0x5D, 1, 0xFC, 0xFF, false, "recalled"},
    {"CSCR", 0x5F, 1, 0x0F, 0xFF, false, "recalled"},
    {"ABWCR", 0xEC, 1, 0xFF, 0xFF, false, "recalled (mode 7)"},
    {"ASTCR", 0xED, 1, 0xFF, 0xFF, false, "recalled"},
    {"WCR", 0xEE, 1, 0xF3, 0xFF, false, "recalled"},
    {"WCER", 0xEF, 1, 0xFF, 0xFF, false, "recalled"},
    {"BRCR", 0xF3, 1, 0xFE, 0xFF, false, "recalled"},
};
constexpr Register tpc[] = {
    {"TPMR", 0xA0, 1, 0xF0, 0xFF, false, "recalled"}, {"TPCR", 0xA1, 1, 0xFF, 0xFF, false, "recalled"},
    {"NDERB", 0xA2, 1, 0x00, 0xFF, false, "recalled"}, {"NDERA", 0xA3, 1, 0x00, 0xFF, false, "recalled"},
    {"NDRB", 0xA4, 1, 0x00, 0xFF, false, "recalled"}, {"NDRA", 0xA5, 1, 0x00, 0xFF, false, "recalled"},
    {"NDRB (alt)", 0xA6, 1, 0x00, 0xFF, false, "recalled"}, {"NDRA (alt)", 0xA7, 1, 0x00, 0xFF, false, "recalled"},
};
} // namespace

// A module's position here is its bit number in told_ and, plus one, its mark in bytes_. The
// tables must not share an offset: the later one would take over the byte.
const UnmodelledModule unmodelled_modules[] = {
    {"dmac", table_of(dmac)},           {"d/a", table_of(da)},
    {"bus controller", table_of(bus_controller)}, {"tpc", table_of(tpc)},
};
const unsigned unmodelled_module_count = sizeof unmodelled_modules / sizeof unmodelled_modules[0];

UnmodelledModules::UnmodelledModules(Scheduler& sched, Trace& trace) : sched_(sched), trace_(trace)
{
    // The number is stored plus one so that 0 can mean no register. DASTCR at 0x5C is in the
    // second table, so bytes_[0x5C] becomes {2, 0xFE}.
    for (unsigned m = 0; m < unmodelled_module_count; ++m)
        for (const Register& r : unmodelled_modules[m].registers)
            bytes_[r.offset] = {static_cast<std::uint8_t>(m + 1), static_cast<std::uint8_t>(r.reset)};
}

const UnmodelledModules::Byte* UnmodelledModules::find(std::uint32_t addr) const
{
    // Only the low byte counts, so both decodings of an address agree: 0xFFFF5C and 0x0FFF5C give
    // 0x5C, the second after the unsigned subtraction wraps.
    std::uint32_t off = (addr - unmodelled_base) & 0xFF;
    return bytes_[off].module ? &bytes_[off] : nullptr;
}

void UnmodelledModules::tell(unsigned module)
{
    // The module number is a shift count, so the table may not outgrow the bits of an unsigned.
    if (told_ & (1u << module))
        return;
    told_ |= 1u << module;
    trace_.log(sched_.now(), "board", "%s is not modelled: its registers read their reset values",
               unmodelled_modules[module].name);
}

std::uint8_t UnmodelledModules::read8(std::uint32_t addr)
{
    const Byte* b = find(addr);
    if (!b)
        return 0xFF;
    tell(b->module - 1u);
    return b->reset;
}

// The value has no name because nothing keeps it: a later read still gives the reset value.
void UnmodelledModules::write8(std::uint32_t addr, std::uint8_t)
{
    if (const Byte* b = find(addr))
        tell(b->module - 1u);
}

} // namespace board
