// The pieces of --vcd: the frames an SCI reports on its TxD and RxD pins,
// and the VCD writer (time order, levels that do not change, the header).
#include "debug/vcd_writer.h"
#include "sci.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace board {
namespace {

constexpr std::uint32_t SMR1 = 0xFFFFB8, BRR1 = 0xFFFFB9, SCR1 = 0xFFFFBA, TDR1 = 0xFFFFBB, SSR1 = 0xFFFFBC;

struct Frame {
    States start;
    std::uint32_t bits;
    int count;
    double bit_states;
};

struct SciPins : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    Sci sci{sched, trace, "sci1", 0xB8, 16e6, intc, vec::sci1};
    std::vector<Frame> tx, rx;
    std::vector<States> idle;

    SciPins()
    {
        sci.on_txd = [this](States s, std::uint32_t b, int n, double bt) { tx.push_back({s, b, n, bt}); };
        sci.on_rxd = [this](States s, std::uint32_t b, int n, double bt) { rx.push_back({s, b, n, bt}); };
        sci.on_txd_idle = [this](States at) { idle.push_back(at); };
    }
    void send(std::uint8_t smr, std::uint8_t byte, bool mpbt = false)
    {
        sci.write8(SMR1, smr);
        sci.write8(BRR1, 51);
        sci.write8(SCR1, 0x20);   // TE
        sci.write8(TDR1, byte);
        std::uint8_t ssr = sci.read8(SSR1);
        sci.write8(SSR1, static_cast<std::uint8_t>((ssr & ~0x80) | (mpbt ? 1 : 0)));
    }
};

struct TxCase {
    const char* what;
    std::uint8_t smr, byte;
    bool mpbt;
    std::uint32_t bits;   // start bit first
    int count;
};

TEST_F(SciPins, TransmitFramesBitByBit)
{
    const TxCase cases[] = {
        // 8N1 'A' = 0x41: start 0, 1000 0010 from bit 0, stop 1.
        {"8N1", 0x00, 0x41, false, 0b1'01000001'0, 10},
        {"8N1 0x80", 0x00, 0x80, false, 0b1'10000000'0, 10},
        // 7 bits, even parity: 0x41 has two ones, parity 0.
        {"7E1", 0x60, 0x41, false, 0b1'0'1000001'0, 10},
        {"7E1 0x43", 0x60, 0x43, false, 0b1'1'1000011'0, 10},
        {"7O1", 0x70, 0x41, false, 0b1'1'1000001'0, 10},
        // 8 bits, odd parity, two stop bits: 0x01 has one 1, parity 0.
        {"8O2", 0x38, 0x01, false, 0b11'0'00000001'0, 12},
        {"8E1 0x01", 0x20, 0x01, false, 0b1'1'00000001'0, 11},
        // Multiprocessor format: the MPB bit after the data.
        {"8N1 MP, MPBT 1", 0x04, 0x55, true, 0b1'1'01010101'0, 11},
        {"7N1 MP, MPBT 0", 0x44, 0x7F, false, 0b1'0'1111111'0, 10},
    };
    for (const TxCase& c : cases) {
        SCOPED_TRACE(c.what);
        tx.clear();
        sci.reset();
        send(c.smr, c.byte, c.mpbt);
        ASSERT_EQ(tx.size(), 1u);
        EXPECT_EQ(tx[0].bits, c.bits) << std::hex << tx[0].bits;
        EXPECT_EQ(tx[0].count, c.count);
        EXPECT_EQ(tx[0].bit_states, 1664);   // BRR 51: 32 * 52 states
        EXPECT_EQ(tx[0].start, sched.now());
        sched.advance_to(sched.now() + 20000);
    }
}

TEST_F(SciPins, DroppedFrameLeavesTheLineIdle)
{
    send(0x00, 0x41);
    sched.advance_to(sched.now() + 5000);
    sci.write8(SCR1, 0x00);   // TE off in the middle of the frame
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0], sched.now());
}

TEST_F(SciPins, ReceivedFrameEndsWhenItArrives)
{
    sci.write8(BRR1, 51);
    sci.write8(SCR1, 0x10);
    sched.advance_to(100000);
    sci.line_receive(0x61, 9600, true);
    sci.line_receive(0x62, 9600, false);
    ASSERT_EQ(rx.size(), 2u);
    // Ten bits of 16e6 / 9600 states end now.
    EXPECT_EQ(rx[0].start, 100000 - 16667);
    EXPECT_NEAR(rx[0].bit_states, 1666.7, 0.01);
    EXPECT_EQ(rx[0].bits, 0b1'01100001'0u);
    EXPECT_EQ(rx[0].count, 10);
    EXPECT_EQ(rx[1].bits, 0b0'01100010'0u);   // the stop bit was lost
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Written {
    std::string text;
    explicit Written(VcdWriter& vcd, States end)
    {
        char path[] = "/tmp/h8vcdXXXXXX";
        int fd = mkstemp(path);
        ::close(fd);
        SideFile out;
        EXPECT_TRUE(out.open(path, "--vcd"));
        EXPECT_TRUE(vcd.finish(out, end));
        EXPECT_TRUE(out.close());
        text = read_all(path);
        std::remove(path);
    }
};

TEST(VcdWriter, ChangesOutOfOrderComeOutInTimeOrder)
{
    VcdWriter vcd(16e6);
    ASSERT_TRUE(vcd.open());
    vcd.scope("P1");
    auto a = vcd.wire("sci1", "TxD1", true, 0);
    auto b = vcd.wire("P1", "P10", false, 0);
    vcd.advance(1000);
    vcd.change(1000, b, true);
    vcd.change(1000, b, true);    // no change: not written
    vcd.change(400, a, false);    // arrived late (a received frame)
    vcd.change(2000, a, true);    // ahead (a frame being sent)
    vcd.change(2500, a, false);
    vcd.drop_after(a, 2200);      // the frame was dropped
    vcd.change(0, b, false);      // at 0: still the initial level
    Written w(vcd, 5000);
    EXPECT_EQ(w.text,
              "$comment h8board: one time unit is one state of the 16 MHz clock $end\n"
              "$timescale 62500 ps $end\n"
              "$scope module chip $end\n"
              "$scope module P1 $end\n"
              "$var wire 1 \" P10 $end\n"
              "$upscope $end\n"
              "$scope module sci1 $end\n"
              "$var wire 1 ! TxD1 $end\n"
              "$upscope $end\n"
              "$upscope $end\n"
              "$enddefinitions $end\n"
              "#0\n$dumpvars\n1!\n0\"\n$end\n"
              "#400\n0!\n"
              "#1000\n1\"\n"
              "#2000\n1!\n"
              "#5000\n");
}

TEST(VcdWriter, ManyChangesStreamInOrder)
{
    VcdWriter vcd(16e6);
    ASSERT_TRUE(vcd.open());
    auto w = vcd.wire("s", "x", false, 0);
    auto late = vcd.wire("s", "y", true, 1);
    // Far more changes than wait in memory; "y" comes 500 states late.
    for (States t = 1; t <= 200000; ++t) {   // 2,000,000 states: well past the 533,333 that changes wait
        vcd.advance(t * 10);
        vcd.change(t * 10, w, t % 2);
        if (t % 100 == 0)
            vcd.change(t * 10 - 500, late, (t / 100) % 2);
    }
    Written out(vcd, 2000010);
    unsigned long long last = 0, stamps = 0;
    std::size_t at = out.text.find("$end\n#0\n");
    ASSERT_NE(at, std::string::npos);
    for (std::size_t p = out.text.find("\n#", at + 5); p != std::string::npos; p = out.text.find("\n#", p + 1)) {
        unsigned long long t = std::strtoull(out.text.c_str() + p + 2, nullptr, 10);
        EXPECT_GT(t, last);
        last = t;
        ++stamps;
    }
    EXPECT_EQ(stamps, 200000u + 1);   // every change of x has its own time, then the end
    // y's change of t = 5000 (to 0) lands after x's of t = 4950 at 49,500.
    EXPECT_NE(out.text.find("#49500\n0!\n0\"\n#49510\n1!\n"), std::string::npos);
}

TEST(VcdWriter, TimescaleIsOneState)
{
    EXPECT_EQ(VcdWriter::timescale(16e6), "62500 ps");
    EXPECT_EQ(VcdWriter::timescale(20e6), "50000 ps");
    EXPECT_EQ(VcdWriter::timescale(12.288e6), "81380208 fs");
    EXPECT_EQ(VcdWriter::code(0), "!");
    EXPECT_EQ(VcdWriter::code(93), "~");
    EXPECT_EQ(VcdWriter::code(94), "!\"");
}

} // namespace
} // namespace board
