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
    } table[] = {{0xFFFFE9, 0x7F}, {0xFFFFE8, 0x00}, {0xFFFFDE, 0x1F}, {0xFFFFAC, 0x02}, {0xFFFFA0, 0xF0},
                 {0xFFFFEE, 0xF3}};
    for (auto& e : table)
        EXPECT_EQ(m.read8(e.addr), e.value) << std::hex << e.addr;
    m.write8(0xFFFFE8, 0x20);   // A/D start: accepted, nothing happens
    EXPECT_EQ(m.read8(0xFFFFE8), 0x00);
    const std::string& t = trace.captured();
    EXPECT_EQ(t.find("a/d is not modelled"), t.rfind("a/d is not modelled"));
    EXPECT_NE(t.find("a/d is not modelled"), std::string::npos);
    EXPECT_NE(t.find("refresh controller is not modelled"), std::string::npos);
    EXPECT_EQ(m.read8(0xFFFF40), 0xFF);   // not one of its registers
}

} // namespace
} // namespace board
