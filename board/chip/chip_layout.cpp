// The chip map of the H8/3048F class in single-chip advanced mode (mode 7):
// every address range and what serves it. Addresses in their 24-bit form;
// the Bus decodes 20 bits, so 0x0FFF1C and 0xFFFF1C are one register.
#include "board.h"

namespace board {

void Board::map_chip()
{
    ChipMap& m = map_;
    // Memory.
    m.memory("flash", 0x000000, flash_size - 1, flash_.memory(), h8::on_chip_memory_cost, h8::RegionKind::flash,
             flash_.cells().data(), false);
    m.hole("reserved", flash_size, ram_start - 1);
    // Reads and writes go straight to the bytes; the CPU counts the writes in
    // ram_.writes for the polling-loop probe.
    m.memory("ram", ram_start, ram_end, ram_, h8::on_chip_memory_cost, h8::RegionKind::ram, ram_.bytes().data(),
             true, &ram_.writes);
    m.hole("reserved", ram_end + 1, io_start - 1);

    // The I/O page 0xFFFF1C-0xFFFFFF, in address order.
    m.hole("reserved", 0xFFFF1C, 0xFFFF1F);
    const UnmodelledModule* unmodelled = unmodelled_modules;
    auto unmodelled_module = [&](const char* name) {
        for (unsigned i = 0; i < unmodelled_module_count; ++i)
            if (std::string(unmodelled[i].name) == name)
                m.module(name, unmodelled_base, unmodelled[i].registers, unmodelled_, false);
    };
    unmodelled_module("dmac");                             // 0x20-0x3F
    m.module("flash", flash_registers_base, flash_registers, flash_.registers());   // 0x40, 0x42, 0x43
    m.hole("reserved", 0xFFFF41, 0xFFFF41);
    m.hole("reserved", 0xFFFF44, 0xFFFF46);
    m.module("ramcr", ramcr_base, ramcr_registers, kept_);   // 0x47
    m.hole("reserved", 0xFFFF48, 0xFFFF5B);
    unmodelled_module("d/a");                              // 0x5C, 0xDC-0xDE
    unmodelled_module("bus controller");                   // 0x5D, 0x5F, 0xEC-0xEF, 0xF3
    m.module("mstcr", mstcr_base, mstcr_registers, kept_);   // 0x5E
    // The ITU sits on the 16-bit internal bus: a word takes one 3-state
    // access (unconfirmed, like the 8-bit modules' figure).
    m.module("itu", itu_base, itu_registers, itu_, true, h8::AccessCost{3, 3});   // 0x60-0x9F
    unmodelled_module("tpc");                              // 0xA0-0xA7
    m.module("wdt", 0xFFFFA8, watchdog_registers, wdt_);   // 0xA8-0xAB
    m.module("refresh controller", refresh_base, refresh_registers, refresh_);   // 0xAC-0xAF
    m.module("sci0", 0xFFFFB0, sci_registers, sci0_);
    m.hole("reserved", 0xFFFFB6, 0xFFFFB7);
    m.module("sci1", 0xFFFFB8, sci_registers, sci1_);
    m.hole("reserved", 0xFFFFBE, 0xFFFFBF);
    m.module("ports", port_base, port_registers, ports_);  // 0xC0-0xDB
    for (std::uint32_t a : {0xFFFFCCu, 0xFFFFD5u, 0xFFFFD7u, 0xFFFFD9u})
        m.hole("reserved", a, a);
    m.hole("reserved", 0xFFFFDF, 0xFFFFDF);
    m.module("a/d", adc_base, adc_registers, adc_);       // 0xE0-0xE9
    m.hole("reserved", 0xFFFFEA, 0xFFFFEB);
    m.hole("reserved", 0xFFFFF0, 0xFFFFF0);
    m.module("system", system_base, system_registers, system_);   // MDCR 0xF1, SYSCR 0xF2
    m.module("intc", intc_base, intc_registers, intc_);    // 0xF4-0xF6, 0xF8-0xF9
    m.hole("reserved", 0xFFFFF7, 0xFFFFF7);
    m.hole("reserved", 0xFFFFFA, 0xFFFFFF);
    m.check_complete();
}

} // namespace board
