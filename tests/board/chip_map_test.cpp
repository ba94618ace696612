// The chip map: overlaps refused, every byte of the I/O page listed once,
// and each module's register table as the module behaves.
#include "board.h"
#include "chip_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace board {
namespace {

// Builds small chip maps by hand, then the whole board's map, and checks both against register
// tables. The small maps share the two-register table below, which leaves offset 1 free between A
// and W, so gaps, holes and overlaps can be placed to the byte. The last two tests take their map
// from a Board: one looks up chosen addresses by name, the other walks its modules and reads and
// writes their registers over the bus, which needs the board powered on first.
constexpr Register two[] = {
    {"A", 0, 1, 0x00, 0xFF, false, "test"},
    {"W", 2, 2, 0x0000, 0xFFFF, false, "test"},
};

TEST(ChipMap, OverlapsAreRefused)
{
    h8::Memory mem(0x100, true, 0x1000);
    h8::Memory dev(1, true);
    // Both ends of a range are inclusive, so several cases meet at a single byte: m2 starts at
    // 0x10FF, the last byte of m1, and the second hole ends at 0x1000, its first. The last case
    // touches no register of module a and is refused for entering the page at 0xFFFF00.
    const struct {
        const char* what;
        std::function<void(ChipMap&)> second;
    } table[] = {
        {"a register byte of another module", [&](ChipMap& m) { m.module("b", 0xFFFF40, table_of(two), dev); }},
        {"the low byte of a word register",
         [&](ChipMap& m) { m.module("b", 0xFFFF3F, table_of(two), dev); }},   // A at 0x3F, W at 0x41-0x42
        {"a hole over a register", [&](ChipMap& m) { m.hole("reserved", 0xFFFF30, 0xFFFF40); }},
        {"memory over memory", [&](ChipMap& m) { m.memory("m2", 0x10FF, 0x1200, mem, {}, h8::RegionKind::ram); }},
        {"a hole over memory", [&](ChipMap& m) { m.hole("reserved", 0x0F00, 0x1000); }},
        {"memory over the I/O page", [&](ChipMap& m) { m.memory("m2", 0xFFFE00, 0xFFFF20, mem, {}, h8::RegionKind::ram); }},
    };
    for (auto& e : table) {
        // A fresh bus and map for each case, so that nothing a refused call left behind can decide
        // the next one.
        h8::Bus bus(24);
        ChipMap m(bus, 0xFFFF00, 0xFFFFFF);
        m.memory("m1", 0x1000, 0x10FF, mem, {}, h8::RegionKind::ram, mem.data(), true);
        m.module("a", 0xFFFF40, table_of(two), dev);
        try {
            e.second(m);
            ADD_FAILURE() << "accepted: " << e.what;
        } catch (const MapError& err) {
            // The type alone is not enough: a MapError raised for some other reason must not pass
            // as a refused overlap.
            EXPECT_NE(std::string(err.what()).find("overlaps"), std::string::npos) << err.what();
        }
    }
    // Side by side is fine.
    h8::Bus bus(24);
    ChipMap m(bus, 0xFFFF00, 0xFFFFFF);
    m.module("a", 0xFFFF40, table_of(two), dev);
    m.module("b", 0xFFFF44, table_of(two), dev);
    // Fills the gap between A at 0x40 and W at 0x42-0x43 of module a.
    m.hole("reserved", 0xFFFF41, 0xFFFF41);
    // 0x44 + 2 + 1: the second byte of b's word register goes by the register's name too.
    EXPECT_EQ(m.describe(0xFFFF47), "b W");
    EXPECT_THROW(m.check_complete(), MapError);   // 0xFFFF00 and more are not listed
}

TEST(ChipMap, HolesAndUnmodelledRegistersAreReported)
{
    // With 20 address bits 0xFFFF41 and 0x0FFF41 are the same byte, and the callback is given the
    // 20-bit form, although the map was built with 24-bit addresses.
    h8::Bus bus(20);
    h8::Memory dev(1, true, 0, 0x5A);
    ChipMap m(bus, 0xFFFF00, 0xFFFFFF);
    m.module("a", 0xFFFF40, table_of(two), dev);
    m.module("u", 0xFFFF50, table_of(two), dev, false);
    m.hole("reserved", 0xFFFF41, 0xFFFF41);
    std::vector<std::string> seen;
    m.on_unmapped = [&](std::uint32_t addr, bool write, const std::string& what) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s 0x%06x %s", write ? "w" : "r", addr, what.c_str());
        seen.push_back(buf);
    };
    EXPECT_EQ(bus.read8(0xFFFF41), 0xFF);
    EXPECT_EQ(bus.read8(0xFFFF40), 0x5A);   // modelled: not reported
    EXPECT_EQ(bus.read8(0xFFFF50), 0x5A);   // unmodelled: answers, and is reported
    bus.write8(0x0FFF41, 0);
    // Four accesses, three reports: the read of module a is the silent one.
    ASSERT_EQ(seen.size(), 3u);
    // A hole is reported with an empty description, hence the trailing space; an unmodelled
    // register gives its module and name.
    EXPECT_EQ(seen[0], "r 0x0fff41 ");
    EXPECT_EQ(seen[1], "r 0x0fff50 u A");
    EXPECT_EQ(seen[2], "w 0x0fff41 ");
}

TEST(ChipMap, TheBoardListsEveryAddress)
{
    Trace trace;
    Board b(BoardConfig{}, trace);   // builds the map and checks it is complete
    const struct {
        std::uint32_t addr;
        const char* what;
    } table[] = {
        {0x000000, "flash"},         {0x01FFFF, "flash"},           {0x020000, "hole (reserved)"},
        {0xFFEF10, "ram"},           {0xFFFF10, "hole (reserved)"}, {0xFFFF1C, "hole (reserved)"},
        {0xFFFF20, "dmac MAR0AR"},   {0xFFFF41, "hole (reserved)"}, {0xFFFF43, "flash EBR2"},
        {0xFFFF5E, "mstcr MSTCR"},   {0xFFFF47, "ramcr RAMCR"},     {0xFFFF48, "hole (reserved)"},
        {0xFFFFAE, "refresh controller RTCNT"},                     {0xFFFF65, "itu TIOR0"},
        {0xFFFF9F, "itu BRB4"},      {0xFFFFA9, "wdt TCNT"},        {0xFFFFBC, "sci1 SSR"},
        {0xFFFFCC, "hole (reserved)"}, {0xFFFFCE, "ports P7DR"},    {0xFFFFE9, "a/d ADCR"},
        {0xFFFFF2, "system SYSCR"},  {0xFFFFF3, "bus controller BRCR"}, {0xFFFFF6, "intc ISR"},
        {0xFFFFFF, "hole (reserved)"},
    };
    for (auto& e : table)
        EXPECT_EQ(b.chip_map().describe(e.addr), e.what) << std::hex << e.addr;
}

// Every register of every module reads its table's reset value after power
// on, and the bits outside its read mask keep their reset value whatever is
// written.
TEST(ChipMap, RegistersBehaveAsTheirTablesSay)
{
    Trace trace;
    Board b(BoardConfig{}, trace);
    b.power_on();
    h8::Bus& bus = b.bus();
    // With an empty list the loops below would pass without checking anything.
    ASSERT_FALSE(b.chip_map().modules().empty());
    for (const ChipMap::Module& m : b.chip_map().modules()) {
        for (const Register& r : m.table) {
            std::uint32_t a = m.base + r.offset;
            unsigned got = r.size == 2 ? bus.read16(a) : bus.read8(a);
            EXPECT_EQ(got, r.reset) << m.name << " " << r.name;
        }
        // A second pass, so that all of a module's reset values are read before a write changes
        // one of its registers.
        for (const Register& r : m.table) {
            if (r.size != 1 || r.counts)
                continue;
            std::uint32_t a = m.base + r.offset;
            bus.write8(a, 0x00);
            // With reset 0xF0 and read mask 0x0F, for example, fixed is 0xF0: the upper four bits
            // must still read as ones after writing 0. The 0xFF drops the high bits that ~ sets
            // when the mask is widened to int.
            unsigned fixed = r.reset & ~r.read_mask & 0xFF;
            EXPECT_EQ(bus.read8(a) & ~r.read_mask & 0xFF, fixed) << m.name << " " << r.name << " after writing 0";
        }
    }
}

} // namespace
} // namespace board
