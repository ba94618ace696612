// The Bus: region map, address decoding, access costs, overlays, backdoor.
#include "machine.h"

#include <gtest/gtest.h>

namespace {

// Exercises the bus both by direct reads and writes and through CPU instructions, using small
// memories and a recording device. Recorder answers a read with the low byte of the address and
// logs each write with the address it was given, so a test can tell which access reached the
// device and in what form. Mapping order matters, because a later region takes its range out of an
// earlier one. Access costs come back through the state pointer, elapsed time through now().
class Recorder : public h8::Device {
public:
    std::vector<std::pair<std::uint32_t, int>> writes;
    std::uint8_t read8(std::uint32_t addr) override { return static_cast<std::uint8_t>(addr); }
    void write8(std::uint32_t addr, std::uint8_t v) override { writes.push_back({addr, v}); }
};

TEST(Bus, AccessesReportTheRegionCost)
{
    h8::Bus bus(24);
    h8::Memory ram(0x1000, true, 0xFFEF10);
    Recorder io;
    bus.map_memory(ram, h8::on_chip_memory_cost, h8::RegionKind::ram);
    bus.map(0xFFFF1C, 0xFFFFFF, io, h8::io8_cost, h8::RegionKind::io);
    unsigned st = 0;
    bus.read8(0xFFEF10, &st);
    EXPECT_EQ(st, 2u);
    bus.write16(0xFFEF12, 0x1234, &st);
    EXPECT_EQ(st, 2u);
    EXPECT_EQ(bus.read16(0xFFEF13), 0x1234);   // word accesses ignore bit 0
    EXPECT_EQ(bus.read8(0xFFFFBC, &st), 0xBC);
    EXPECT_EQ(st, 3u);
    // A word access to this device costs two byte accesses: 2 * 3 = 6 states.
    bus.read16(0xFFFFA8, &st);
    EXPECT_EQ(st, 6u);
}

TEST(Bus, TwentyBitDecodingFoldsBothAddressForms)
{
    h8::Bus bus(20);
    h8::Memory ram(0x1000, true, 0xFFEF10);
    Recorder io;
    bus.map_memory(ram, h8::on_chip_memory_cost, h8::RegionKind::ram);
    bus.map(0x0FFF1C, 0x0FFFFF, io, h8::io8_cost, h8::RegionKind::io);
    bus.write8(0x0FEF10, 0x5A);
    EXPECT_EQ(bus.read8(0xFFEF10), 0x5A);
    EXPECT_EQ(ram.data()[0], 0x5A);
    bus.write8(0xFFFFBC, 0x00);
    bus.write8(0x0FFFBC, 0x01);
    ASSERT_EQ(io.writes.size(), 2u);
    EXPECT_EQ(io.writes[0].first, io.writes[1].first);
    // Changing the decoding keeps each region at its decoded address.
    bus.set_address_bits(24);
    // The RAM was given as 0xFFEF10 but mapped under 20-bit decoding, which dropped the top four
    // bits. With 24 bits only 0x0FEF10 still reaches it.
    EXPECT_EQ(bus.read8(0x0FEF10), 0x5A);
    EXPECT_EQ(bus.read8(0xFFEF10), 0xFF);   // now unmapped
}

TEST(Bus, UnmappedReadsAllOnesAndIsReported)
{
    h8::Bus bus(24);
    std::vector<std::uint32_t> seen;
    bus.on_unmapped = [&](std::uint32_t a, bool) { seen.push_back(a); };
    EXPECT_EQ(bus.read8(0x123456), 0xFF);
    bus.write8(0x123457, 1);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x123456, 0x123457}));
}

TEST(Bus, ALaterMappingCarvesAnEarlierOne)
{
    Machine m;   // RAM 0xFF0000-0xFFFFFF
    Recorder dev;
    m.bus.map(0xFF8000, 0xFF80FF, dev, h8::io8_cost, h8::RegionKind::io);
    // mov.b r0l,@er1 ; mov.b r0l,@er2 ; mov.b r0l,@er3 ; mov.b @er2,r4l
    m.load(0x1000, "68 98 68 A8 68 B8 68 2C");
    m.cpu.set_r8(8, 0x77);
    // The three writes hit the byte just below the device, one inside it and the first byte above
    // it, so a range that is off by one at either end shows up.
    m.cpu.er[1] = 0xFF7FFF;
    m.cpu.er[2] = 0xFF8010;
    m.cpu.er[3] = 0xFF8100;
    for (int i = 0; i < 4; ++i) m.cpu.step();
    EXPECT_EQ(m.bus.peek(0xFF7FFF), 0x77);
    EXPECT_EQ(m.high.data()[0x8100], 0x77);
    EXPECT_EQ(m.high.data()[0x8010], 0x00);   // the device took it
    ASSERT_EQ(dev.writes.size(), 1u);
    EXPECT_EQ(dev.writes[0].first, 0xFF8010u);
    EXPECT_EQ(m.cpu.r8(12), 0x10);   // read from the device
}

TEST(Bus, PokeWritesReadOnlyMemoryAndPeekHasNoSideEffects)
{
    h8::Bus bus(24);
    h8::Memory rom(0x100, false, 0x0);
    bus.map_memory(rom, h8::on_chip_memory_cost, h8::RegionKind::flash);
    bus.write8(0x10, 0x12);
    EXPECT_EQ(bus.peek(0x10), 0x00);   // a CPU write to ROM does nothing
    bus.poke(0x10, 0x34);
    EXPECT_EQ(bus.peek(0x10), 0x34);
}

TEST(Bus, DevicesReadTheTimeOfTheRunningInstruction)
{
    Machine m;
    struct Clock : h8::Device {
        h8::Bus* bus = nullptr;
        std::uint64_t seen = 0;
        std::uint8_t read8(std::uint32_t) override
        {
            seen = bus->now();
            return 0;
        }
        void write8(std::uint32_t, std::uint8_t) override {}
    } clock;
    clock.bus = &m.bus;
    m.bus.map(0xFFFF00, 0xFFFFFF, clock, h8::io8_cost, h8::RegionKind::io);
    m.load(0x1000, "00 00 00 00 28 BC");   // nop ; nop ; mov.b @0xbc:8,r0l
    // The limit falls inside the mov: the nops end at 4, so the mov still starts and runs to its
    // end at 9.
    m.cpu.run_until(m.bus.now() + 5);
    EXPECT_EQ(clock.seen, 4u + 2u);   // two nops, then the fetch of the mov
    EXPECT_EQ(m.bus.now(), 4u + 2u + 3u);
}

} // namespace
