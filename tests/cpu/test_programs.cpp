// Small H8/300H programs (tests/cpu/programs/*.s, assembled at build time)
// run on the CPU and report their verdict to a test device.
#include "disasm.h"
#include "machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// 0xFFFFF0: verdict (1 pass, 2 fail); 0xFFFFF1: number of the running check.
class TestDevice : public h8::Device {
public:
    std::uint8_t verdict = 0, check = 0;
    std::uint8_t read8(std::uint32_t) override { return 0; }
    void write8(std::uint32_t addr, std::uint8_t v) override
    {
        if ((addr & 0xF) == 0) verdict = v;
        if ((addr & 0xF) == 1) check = v;
    }
};

class Programs : public ::testing::TestWithParam<const char*> {};

TEST_P(Programs, RunsToPass)
{
    std::string dir = H8_PROGRAM_DIR;
    if (dir.empty()) GTEST_SKIP() << "h8300-hms binutils not found at configure time: program tests skipped";
    std::ifstream in(dir + "/" + GetParam() + ".bin", std::ios::binary);
    ASSERT_TRUE(in) << dir << "/" << GetParam() << ".bin";
    std::vector<std::uint8_t> bin((std::istreambuf_iterator<char>(in)), {});
    Machine m;
    TestDevice dev;
    m.bus.map(0xFFFFF0, 0xFFFFFF, dev, h8::io8_cost, h8::RegionKind::io);
    m.bus.poke(0x100, bin.data(), bin.size());
    m.cpu.start_at(0x100);
    h8::CpuState s = m.cpu.run_until(10000000);
    std::string where;
    if (s == h8::CpuState::halted) where = m.cpu.halt_report();
    EXPECT_EQ(s, h8::CpuState::sleeping) << where << " pc " << std::hex << m.cpu.pc;
    EXPECT_EQ(dev.verdict, 1) << "check " << int(dev.check) << " failed " << where;
}

INSTANTIATE_TEST_SUITE_P(Cpu, Programs, ::testing::Values("arith", "calls", "memory", "selfmod"));

} // namespace
