// Execution states per instruction against the figures of the chip manual
// (h8-reference.md), from on-chip RAM (2 states per access) and with an
// 8-bit I/O region (3 per byte access, 6 per word access).
#include "machine.h"

#include <gtest/gtest.h>

namespace {

struct TimingCase {
    const char* name;
    const char* code;       // one instruction (or a sequence: `count` of them)
    unsigned count;
    std::uint64_t states;
};

// ER1..ER6 point into RAM at 0xFF8000, SP at 0xFFF000; @aa:8 hits 0xFFFFxx.
const TimingCase cases[] = {
    // confirmed figures
    {"mov.b reg",          "0C 9A", 1, 2},
    {"dec.w #1",           "1B 50", 1, 2},
    {"bcc d:8 taken",      "40 00", 1, 4},
    {"bcc d:8 not taken",  "41 00", 1, 4},
    {"bcc d:16",           "58 00 00 00", 1, 6},
    {"bcc d:16 not taken", "58 10 00 00", 1, 6},
    {"jsr @ern",           "5D 10", 1, 8},
    {"jsr @aa:24",         "5E FF 80 00", 1, 10},
    {"jsr @@aa:8",         "5F 20", 1, 12},
    {"mulxu.b",            "50 92", 1, 14},
    {"dec.w + bpl pass",   "1B 50 4A FC", 2, 6},
    // unconfirmed figures of the table
    {"mov.b @ers",         "68 1A", 1, 4},
    {"mov.b @(d:16)",      "6E 1A 00 10", 1, 6},
    {"mov.b @(d:24)",      "78 10 6A 2A 00 00 00 10", 1, 10},
    {"mov.b @ers+",        "6C 1A", 1, 6},
    {"mov.b @-erd",        "6C 9A", 1, 6},
    {"mov.b @aa:8",        "2A 10", 1, 4},
    {"mov.b @aa:16",       "6A 0A 80 00", 1, 6},
    {"mov.b @aa:24",       "6A 2A 00 FF 80 00", 1, 8},
    {"mov.w @ers",         "69 12", 1, 4},
    {"mov.l #imm",         "7A 02 00 00 00 01", 1, 6},
    {"mov.l @ers",         "01 00 69 12", 1, 8},
    {"mov.l @(d:16)",      "01 00 6F 12 00 10", 1, 10},
    {"mov.l @(d:24)",      "01 00 78 10 6B 22 00 00 00 10", 1, 14},
    {"mov.l @ers+",        "01 00 6D 12", 1, 10},
    {"mov.l @aa:16",       "01 00 6B 02 80 00", 1, 10},
    {"mov.l @aa:24",       "01 00 6B 22 00 FF 80 00", 1, 12},
    {"add.w #imm",         "79 12 00 01", 1, 4},
    {"add.l #imm",         "7A 12 00 00 00 01", 1, 6},
    {"mulxu.w",            "52 12", 1, 22},
    {"divxu.w",            "53 12", 1, 22},
    {"mulxs.b",            "01 C0 50 92", 1, 16},
    {"mulxs.w",            "01 C0 52 12", 1, 24},
    {"divxs.b",            "01 D0 51 92", 1, 16},
    {"divxs.w",            "01 D0 53 12", 1, 24},
    {"bset @ern",          "7D 10 70 00", 1, 8},
    {"bclr @aa:8",         "7F 10 72 00", 1, 8},
    {"btst @ern",          "7C 10 73 00", 1, 6},
    {"bld @aa:8",          "7E 10 77 00", 1, 6},
    {"push.w",             "6D F0", 1, 6},
    {"push.l",             "01 00 6D F0", 1, 10},
    {"pop.w",              "6D 70", 1, 6},
    {"jmp @ern",           "59 10", 1, 4},
    {"jmp @aa:24",         "5A FF 80 00", 1, 6},
    {"jmp @@aa:8",         "5B 20", 1, 10},
    {"bsr d:8",            "55 00", 1, 8},
    {"bsr d:16",           "5C 00 00 00", 1, 10},
    {"trapa",              "57 00", 1, 16},
};

class Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Timing, StatesMatchTheManual)
{
    const TimingCase& c = GetParam();
    Machine m;
    m.load(0xFF4000, c.code);
    for (int i = 1; i <= 6; ++i) m.cpu.er[i] = 0xFF8000;
    m.cpu.er[0] = 0x0100;   // loop counter for the dec.w + bpl pass
    m.cpu.er[7] = 0xFFF000;
    m.bus.poke(0x20, 0); m.bus.poke(0x21, 0xFF); m.bus.poke(0x22, 0x80); m.bus.poke(0x23, 0);
    std::uint64_t t = 0;
    for (unsigned i = 0; i < c.count; ++i) t += m.step();
    EXPECT_EQ(m.cpu.state(), h8::CpuState::running);
    EXPECT_EQ(t, c.states);
}

std::string case_name(const ::testing::TestParamInfo<TimingCase>& i)
{
    std::string s;
    for (const char* p = i.param.name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Cpu, Timing, ::testing::ValuesIn(cases), case_name);

TEST(TimingTable, EveryFormHasFetchesForItsLength)
{
    // An instruction of n bytes takes at least n/2 fetches.
    for (const h8::Form& f : h8::forms())
        EXPECT_GE(f.t.I * 2u, f.len) << f.mnemonic << " " << f.pattern;
}

// A register of an 8-bit I/O module: 3 states per byte, 6 per word.
class Reg8 : public h8::Device {
public:
    std::uint8_t value = 0x40;
    std::uint8_t read8(std::uint32_t) override { return value; }
    void write8(std::uint32_t, std::uint8_t v) override { value = v; }
};

TEST(TimingIo, ByteAndWordAccessCostsOfTheRegion)
{
    Machine m;
    Reg8 io;
    m.bus.map(0xFFFF1C, 0xFFFFFF, io, h8::io8_cost, h8::RegionKind::io);
    m.load(0xFF4000, "7E BC 73 60 6B 00 FF A8 68 1A");   // btst #6,@0xbc:8; mov.w @0xffa8:16,r0; mov.b @er1,r2l
    m.cpu.er[1] = 0xFFFFB0;
    EXPECT_EQ(m.step(), 4u + 3u);   // 2 fetches + a byte access to I/O
    EXPECT_EQ(m.step(), 4u + 6u);   // 2 fetches + a word access to I/O
    EXPECT_EQ(m.step(), 2u + 3u);
}

TEST(TimingIo, PollingLoopPassFromRam)
{
    Machine m;
    Reg8 io;
    io.value = 0;
    m.bus.map(0xFFFF1C, 0xFFFFFF, io, h8::io8_cost, h8::RegionKind::io);
    m.load(0xFF4000, "7E BC 73 60 47 FA");   // loop: btst #6,@0xbc:8; beq loop
    std::uint64_t t0 = m.bus.now();
    for (int i = 0; i < 100; ++i) m.cpu.step();
    EXPECT_EQ(m.bus.now() - t0, 50u * (7 + 4));
    EXPECT_EQ(m.cpu.pc, 0xFF4000u);
}

TEST(TimingEepmov, EightPlusFourPerByte)
{
    for (unsigned n : {0u, 1u, 100u}) {
        Machine m;
        m.load(0xFF4000, "7B 5C 59 8F");
        m.cpu.set_r8(12, static_cast<std::uint8_t>(n));
        m.cpu.er[5] = 0xFF8000;
        m.cpu.er[6] = 0xFF9000;
        EXPECT_EQ(m.step(), 8u + 4u * n) << n;
    }
}

} // namespace
