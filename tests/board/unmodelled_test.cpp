/*
 * Reads and writes register addresses through UnmodelledModules and checks the values that come
 * back and the trace text captured on the way.
 */
#include "unmodelled.h"

#include <gtest/gtest.h>

#include <string>

namespace board {
namespace {

TEST(Unmodelled, RegistersReadResetValuesAndTheTraceTellsOncePerModule)
{
    Scheduler sched;
    Trace trace;
    trace.capture();
    UnmodelledModules m(sched, trace);
    const struct {
        std::uint32_t addr;
        unsigned value;
    } table[] = {{0xFFFFDE, 0x1F}, {0xFFFFA0, 0xF0}, {0xFFFFEE, 0xF3}, {0xFFFF5C, 0xFE}};
    for (auto& e : table)
        EXPECT_EQ(m.read8(e.addr), e.value) << std::hex << e.addr;
    m.write8(0xFFFFDE, 0x00);   // D/A control: accepted, nothing happens
    EXPECT_EQ(m.read8(0xFFFFDE), 0x1F);
    const std::string& t = trace.captured();
    // Equal first and last positions mean at most one message, despite two reads and a write at
    // 0xFFFFDE. Both are npos when there is none, so the next check is needed as well.
    EXPECT_EQ(t.find("d/a is not modelled"), t.rfind("d/a is not modelled"));
    EXPECT_NE(t.find("d/a is not modelled"), std::string::npos);
    EXPECT_NE(t.find("tpc is not modelled"), std::string::npos);
    // Not its registers: the A/D converter, the refresh controller, flash.
    for (std::uint32_t addr : {0xFFFFE8u, 0xFFFFADu, 0xFFFF40u})
        EXPECT_EQ(m.read8(addr), 0xFF) << std::hex << addr;
}

} // namespace
} // namespace board
