/*
 * Takes two registers from reset through a write to a read-back, row by row, then searches the
 * trace gathered over the rows for what those writes left in it.
 */
#include "kept_registers.h"

#include <gtest/gtest.h>

#include <string>

namespace board {
namespace {

TEST(KeptRegisters, ResetValuesReservedBitsAndOneTraceLine)
{
    Scheduler sched;
    Trace trace;
    trace.capture();
    KeptRegisters k(sched, trace);
    // reads is the written value with the reserved bits forced to 1: 0x81 | 0x40 = 0xC1 and 0x0A |
    // 0xF0 = 0xFA.
    const struct {
        std::uint32_t addr;
        unsigned reset, written, reads;
    } table[] = {
        {0xFFFF5E, 0x40, 0x00, 0x40},   // MSTCR: bit 6 reads 1
        {0xFFFF5E, 0x40, 0x81, 0xC1},
        {0xFFFF47, 0xF0, 0x00, 0xF0},   // RAMCR: bits 7-4 read 1
        {0xFFFF47, 0xF0, 0x0A, 0xFA},
    };
    for (auto& e : table) {
        k.reset();
        EXPECT_EQ(k.read8(e.addr), e.reset) << std::hex << e.addr;
        k.write8(e.addr, static_cast<std::uint8_t>(e.written));
        EXPECT_EQ(k.read8(e.addr), e.reads) << std::hex << e.addr << " written " << e.written;
    }
    const std::string& t = trace.captured();
    EXPECT_NE(t.find("MSTCR 0xc1: module standby"), std::string::npos) << t;
    EXPECT_NE(t.find("RAMCR 0xfa: RAM emulation"), std::string::npos) << t;
    // reset() has run since 0x81 was written, yet MSTCR must still be named just once.
    k.write8(0xFFFF5E, 0x41);
    EXPECT_EQ(t.find("MSTCR"), t.rfind("MSTCR"));
    EXPECT_EQ(k.read8(0xFFFF48), 0xFF);   // not one of them
}

} // namespace
} // namespace board
