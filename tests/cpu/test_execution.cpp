// Addressing modes, control flow, exceptions, SLEEP, invalid instructions,
// address decoding and the predecode cache.
#include "disasm.h"
#include "machine.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressingModes, PostIncrementAndPreDecrement)
{
    Machine m;
    m.load(0x1000, "6C 1A 6D 13 01 00 6D 14 6C 9A 01 00 6D 93");
    // mov.b @er1+,r2l; mov.w @er1+,r3; mov.l @er1+,er4; mov.b r2l,@-er1; mov.l er3,@-er1
    std::uint8_t data[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    m.bus.poke(0xFF8000, data, sizeof data);
    m.cpu.er[1] = 0xFF8000;
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(10), 0x11);
    EXPECT_EQ(m.cpu.er[1], 0xFF8001u);
    m.cpu.er[1] = 0xFF8002;
    m.cpu.step();
    EXPECT_EQ(m.cpu.r16(3), 0x3344);
    EXPECT_EQ(m.cpu.er[1], 0xFF8004u);
    m.cpu.er[1] = 0xFF8002;
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[4], 0x33445566u);
    EXPECT_EQ(m.cpu.er[1], 0xFF8006u);
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[1], 0xFF8005u);
    EXPECT_EQ(m.bus.peek(0xFF8005), 0x11);
    m.cpu.er[1] = 0xFF8010;
    m.cpu.er[3] = 0xCAFEBABE;
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[1], 0xFF800Cu);
    EXPECT_EQ(m.bus.peek(0xFF800C), 0xCA);
    EXPECT_EQ(m.bus.peek(0xFF800F), 0xBE);
}

TEST(AddressingModes, DisplacementsAndAbsoluteAddresses)
{
    Machine m;
    // mov.w @(-2:16,er1),r0; mov.w @(-2:24,er1),r2 (top byte FF); mov.b @0xff10:16,r1l;
    // mov.b @0xf0:8,r3h; mov.b r3h,@0x00ff8123:32 (upper byte ignored)
    m.load(0x1000, "6F 10 FF FE 78 10 6B 22 FF FF FF FE 6A 09 FF 10 23 F0 6A A3 FF FF 81 23");
    m.bus.poke(0xFF7FFE, 0xAB);
    m.bus.poke(0xFF7FFF, 0xCD);
    m.bus.poke(0xFFFF10, 0x5A);
    m.bus.poke(0xFFFFF0, 0x77);
    m.cpu.er[1] = 0xFF8000;
    m.cpu.step();
    EXPECT_EQ(m.cpu.r16(0), 0xABCD);
    m.cpu.step();
    EXPECT_EQ(m.cpu.r16(2), 0xABCD);
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(9), 0x5A);
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(3), 0x77);
    m.cpu.step();
    EXPECT_EQ(m.bus.peek(0xFF8123), 0x77);
}

TEST(AddressDecoding, TwentyBitsFoldTheUpperAddressBits)
{
    Machine m(20);
    m.bus.poke(0xFFFFBC, 0x84);
    EXPECT_EQ(m.bus.peek(0x0FFFBC), 0x84);
    // mov.b @0x0fffbc:32,r0l ; mov.b r0l,@0xffffbd:32
    m.load(0x1000, "6A 28 00 0F FF BC 6A A8 00 FF FF BD");
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(8), 0x84);
    m.cpu.step();
    EXPECT_EQ(m.bus.peek(0x0FFFBD), 0x84);
}

TEST(ControlFlow, SubroutinesPushLongReturnAddresses)
{
    Machine m;
    // 1000: bsr +2 -> 1004 ; 1002: nop ; 1004: jsr @er1 ; 1006: rts(never) ; 2000: rts
    m.load(0x1000, "55 02 00 00 5D 10 54 70");
    m.bus.poke(0x2000, 0x54);
    m.bus.poke(0x2001, 0x70);
    m.cpu.er[1] = 0x2000;
    m.cpu.er[7] = 0xFFF000;
    m.cpu.step();
    EXPECT_EQ(m.cpu.pc, 0x1004u);
    EXPECT_EQ(m.cpu.er[7], 0xFFEFFCu);
    EXPECT_EQ(m.bus.peek(0xFFEFFD), 0x00);
    EXPECT_EQ(m.bus.peek(0xFFEFFE), 0x10);
    EXPECT_EQ(m.bus.peek(0xFFEFFF), 0x02);
    m.cpu.step();   // jsr @er1
    EXPECT_EQ(m.cpu.pc, 0x2000u);
    EXPECT_EQ(m.cpu.er[7], 0xFFEFF8u);
    m.cpu.step();   // rts
    EXPECT_EQ(m.cpu.pc, 0x1006u);
    m.cpu.step();   // rts
    EXPECT_EQ(m.cpu.pc, 0x1002u);
    EXPECT_EQ(m.cpu.er[7], 0xFFF000u);
}

TEST(ControlFlow, JumpThroughMemoryIndirectVector)
{
    Machine m;
    m.bus.poke(0x40, 0x00); m.bus.poke(0x41, 0x00); m.bus.poke(0x42, 0x30); m.bus.poke(0x43, 0x00);
    m.load(0x1000, "5B 40");
    m.cpu.step();
    EXPECT_EQ(m.cpu.pc, 0x3000u);
}

TEST(ControlFlow, ConditionsOfEveryBranch)
{
    // For each condition code, a CCR where it holds and one where it does not.
    struct { unsigned cc; std::uint8_t yes, no; } t[] = {
        {0, 0, 0}, {2, 0, h8::CCR_Z}, {3, h8::CCR_C, 0}, {4, 0, h8::CCR_C}, {5, h8::CCR_C, 0},
        {6, 0, h8::CCR_Z}, {7, h8::CCR_Z, 0}, {8, 0, h8::CCR_V}, {9, h8::CCR_V, 0},
        {10, 0, h8::CCR_N}, {11, h8::CCR_N, 0}, {12, h8::CCR_N | h8::CCR_V, h8::CCR_N},
        {13, h8::CCR_V, 0}, {14, 0, h8::CCR_Z}, {15, h8::CCR_N, 0},
    };
    for (auto& c : t) {
        for (bool taken : {true, false}) {
            if (c.cc == 0 && !taken) continue;
            Machine m;
            char code[8];
            std::snprintf(code, sizeof code, "4%X10", c.cc);
            m.load(0x1000, code);
            m.cpu.ccr = taken ? c.yes : c.no;
            m.cpu.step();
            EXPECT_EQ(m.cpu.pc, taken ? 0x1012u : 0x1002u) << "cc " << c.cc;
        }
    }
}

TEST(Exceptions, TrapaAndRte)
{
    Machine m;
    // vector 9 (trapa #1) -> 0x2000
    m.bus.poke(36, 0); m.bus.poke(37, 0); m.bus.poke(38, 0x20); m.bus.poke(39, 0);
    m.load(0x1000, "57 10");
    m.bus.poke(0x2000, 0x56);
    m.bus.poke(0x2001, 0x70);
    m.cpu.er[7] = 0xFFF000;
    m.cpu.ccr = 0x05;
    m.cpu.step();
    EXPECT_EQ(m.cpu.pc, 0x2000u);
    EXPECT_EQ(m.cpu.ccr & h8::CCR_I, h8::CCR_I);
    EXPECT_EQ(m.bus.peek(0xFFEFFC), 0x05);   // CCR in the top byte of the frame
    EXPECT_EQ(m.bus.peek(0xFFEFFF), 0x02);
    m.cpu.step();
    EXPECT_EQ(m.cpu.pc, 0x1002u);
    EXPECT_EQ(m.cpu.ccr, 0x05);
    EXPECT_EQ(m.cpu.er[7], 0xFFF000u);
}

TEST(Exceptions, ResetFetchesTheVectorAndMasksInterrupts)
{
    Machine m;
    m.bus.poke(0, 0x00); m.bus.poke(1, 0x00); m.bus.poke(2, 0x01); m.bus.poke(3, 0x00);
    m.cpu.ccr = 0;
    m.cpu.reset();
    EXPECT_EQ(m.cpu.pc, 0x100u);
    EXPECT_EQ(m.cpu.ccr & h8::CCR_I, h8::CCR_I);
}

TEST(Exceptions, InterruptOnlyWhenUnmaskedAndWakesFromSleep)
{
    Machine m;
    m.bus.poke(56 * 4 + 2, 0x30);
    m.load(0x1000, "01 80 00 00");   // sleep; nop
    m.cpu.er[7] = 0xFFF000;
    m.cpu.ccr = h8::CCR_I;
    EXPECT_EQ(m.cpu.run_until(1000), h8::CpuState::sleeping);
    EXPECT_EQ(m.bus.now(), 1000u);   // time passes while asleep
    EXPECT_FALSE(m.cpu.interrupt(56));
    m.cpu.ccr = 0;
    EXPECT_TRUE(m.cpu.interrupt(56));
    EXPECT_EQ(m.cpu.state(), h8::CpuState::running);
    EXPECT_EQ(m.cpu.pc, 0x3000u);
}

// A register that asks the CPU to stop when written, as an interrupt
// controller does when a write makes a request acceptable.
class StopOnWrite : public h8::Device {
public:
    explicit StopOnWrite(h8::Cpu& cpu) : cpu_(cpu) {}
    std::uint8_t read8(std::uint32_t) override { return 0; }
    void write8(std::uint32_t, std::uint8_t) override { cpu_.stop_after_instruction(); }

private:
    h8::Cpu& cpu_;
};

// Where run_until() leaves the PC: after the instruction that asked for a
// stop, one instruction after LDC/ANDC/ORC/XORC to CCR (even past the
// limit), after RTE or a CCR write only while a request waits.
TEST(InterruptStops, RunUntilStopsAfterTheRightInstruction)
{
    const struct {
        const char* what;
        const char* code;         // at 0x1000
        std::uint64_t states;     // run_until(now + states)
        bool waiting;             // Cpu::interrupt_waiting
        std::uint32_t pc;         // where it stops
        bool stop;                // stop_requested() then
    } table[] = {
        {"a write that asks", "00 00 38 00 00 00 00 00", 1000, false, 0x1004, true},
        {"ANDC runs the next one too", "06 7f 00 00 00 00", 1, false, 0x1004, false},
        {"LDC runs the next one too", "07 00 00 00 00 00", 1, false, 0x1004, false},
        {"ORC, ANDC: each holds", "04 80 06 7f 00 00 00 00", 1, false, 0x1006, false},
        {"ANDC without a request: on to the limit", "06 7f 00 00 00 00 00 00", 8, false, 0x1008, false},
        {"ANDC with a request: the next one, then stop", "06 7f 00 00 00 00 00 00", 1000, true, 0x1004, true},
        {"ANDC that leaves I and UI: no stop", "06 fe 00 00 00 00 00 00", 8, true, 0x1008, false},
        {"RTE with a request: stop after it", "56 70", 1000, true, 0x2000, true},
    };
    for (auto& e : table) {
        Machine m;
        StopOnWrite reg(m.cpu);
        m.bus.map(0xFFFF00, 0xFFFF03, reg, h8::io8_cost, h8::RegionKind::io);
        // RTE's frame: CCR 0, PC 0x2000 (nops there).
        m.bus.poke(0xFFF000, Machine::hex("00 00 20 00").data(), 4);
        m.bus.poke(0x2000, Machine::hex("00 00 00 00 00 00").data(), 6);
        m.load(0x1000, std::string(e.code) + " 00 00 00 00 00 00 00 00");
        m.cpu.er[7] = 0xFFF000;
        m.cpu.ccr = h8::CCR_I;
        m.cpu.start_at(0x1000);
        m.cpu.interrupt_waiting = e.waiting;
        m.cpu.run_until(m.bus.now() + e.states);
        EXPECT_EQ(m.cpu.pc, e.pc) << e.what;
        EXPECT_EQ(m.cpu.stop_requested(), e.stop) << e.what;
        EXPECT_FALSE(m.cpu.interrupt_held()) << e.what;
    }
}

TEST(InterruptStops, StepLeavesTheHoldForTheCaller)
{
    Machine m;
    m.load(0x1000, "06 7f 00 00 00 00");
    m.step();
    EXPECT_TRUE(m.cpu.interrupt_held());   // no interrupt before the next instruction
    m.step();
    EXPECT_FALSE(m.cpu.interrupt_held());
}

TEST(InvalidInstruction, StopsWithAddressAndBytes)
{
    Machine m;
    m.load(0x1000, "00 00 57 80");
    EXPECT_EQ(m.cpu.run_until(100), h8::CpuState::halted);
    EXPECT_EQ(m.cpu.halt_address(), 0x1002u);
    EXPECT_EQ(m.cpu.pc, 0x1002u);
    EXPECT_EQ(m.cpu.halt_report(), "invalid instruction at 0x001002: 57 80");
    std::uint64_t t = m.bus.now();
    m.cpu.step();   // stays halted
    EXPECT_EQ(m.bus.now(), t);
}

TEST(InvalidInstruction, EveryTwoByteOpcodeIsHandled)
{
    // All 65536 first words (followed by zeros) either decode or halt cleanly.
    for (unsigned w = 0; w < 0x10000; w += 1) {
        Machine* m = nullptr;
        static Machine shared;
        m = &shared;
        std::uint8_t code[10] = {std::uint8_t(w >> 8), std::uint8_t(w), 0, 0, 0, 0, 0, 0, 0, 0};
        m->bus.poke(0x1000, code, sizeof code);
        for (int i = 1; i < 8; ++i) m->cpu.er[i] = 0xFF8000;
        m->cpu.er[0] = 0x10;
        m->cpu.start_at(0x1000);
        m->cpu.step();
        bool valid = h8::match_form(code, sizeof code) != nullptr;
        EXPECT_EQ(m->cpu.state() == h8::CpuState::halted, !valid) << std::hex << w;
    }
}

TEST(PredecodeCache, CpuWritesPokesAndDeviceChangesAreSeen)
{
    Machine m;
    m.load(0x1000, "F0 11 40 FC");   // mov.b #0x11,r0h; bra -4
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(0), 0x11);
    m.cpu.step();
    // Backdoor poke of the immediate.
    m.bus.poke(0x1001, 0x22);
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(0), 0x22);
    m.cpu.step();
    // The program writes its own immediate: mov.b r1l,@0x1001:16 runs first.
    m.load(0x1100, "6A 89 10 01 5A 00 10 00");
    m.cpu.set_r8(9, 0x33);
    m.cpu.step();
    m.cpu.step();
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(0), 0x33);
    // A device changing its bytes behind the bus's back calls invalidate().
    m.low.data()[0x1001] = 0x44;
    m.bus.invalidate(0x1001, 0x1001);
    m.cpu.start_at(0x1000);
    m.cpu.step();
    EXPECT_EQ(m.cpu.r8(0), 0x44);
}

TEST(PredecodeCache, WriteIntoTheLastBytesOfALongInstruction)
{
    Machine m;
    // mov.l #0x11111111,er0 ; bra back
    m.load(0x1000, "7A 00 11 11 11 11 40 F8");
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[0], 0x11111111u);
    m.cpu.step();
    m.bus.poke(0x1005, 0x99);
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[0], 0x11111199u);
}

TEST(Hook, CalledBeforeEveryInstruction)
{
    Machine m;
    m.load(0x1000, "00 00 00 00 40 FA");
    std::vector<std::uint32_t> seen;
    m.cpu.set_hook([&](h8::Cpu&, std::uint32_t pc) { seen.push_back(pc); });
    m.cpu.run_until(m.bus.now() + 8);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x1000, 0x1002, 0x1004}));
    EXPECT_EQ(h8::disassemble_text(m.low.data() + 0x1004, 2, 0x1004), "bra\t.-6 (0x1000)");
    unsigned len = 0;
    EXPECT_EQ(h8::disassemble_at(m.bus, 0x1004, &len), "bra\t.-6 (0x1000)");
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(h8::disassemble_at(m.bus, 0x1000), "nop");
}

TEST(Eepmov, MovesTheBlockAndClearsTheCount)
{
    Machine m;
    m.load(0xFF4000, "7B 5C 59 8F");
    std::uint8_t src[100];
    for (int i = 0; i < 100; ++i) src[i] = static_cast<std::uint8_t>(i * 3);
    m.bus.poke(0xFFF300, src, sizeof src);
    m.cpu.set_r8(12, 100);
    m.cpu.er[5] = 0xFFF300;
    m.cpu.er[6] = 0xFFF29C;
    m.cpu.step();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(m.bus.peek(0xFFF29C + i), src[i]);
    EXPECT_EQ(m.cpu.r8(12), 0);
    EXPECT_EQ(m.cpu.er[5], 0xFFF300u + 100);
    EXPECT_EQ(m.cpu.er[6], 0xFFF29Cu + 100);
}

TEST(CcrMemory, LdcAndStcUseTheUpperByteOfAWord)
{
    Machine m;
    m.load(0x1000, "01 40 6D 10 01 40 6D A0");   // ldc @er1+,ccr ; stc ccr,@-er2
    m.bus.poke(0xFF8000, 0x8A);
    m.bus.poke(0xFF8001, 0x00);
    m.cpu.er[1] = 0xFF8000;
    m.cpu.er[2] = 0xFF9000;
    m.cpu.step();
    EXPECT_EQ(m.cpu.ccr, 0x8A);
    EXPECT_EQ(m.cpu.er[1], 0xFF8002u);
    m.cpu.step();
    EXPECT_EQ(m.cpu.er[2], 0xFF8FFEu);
    EXPECT_EQ(m.bus.peek(0xFF8FFE), 0x8A);
}

} // namespace

namespace {

// Random bytes with random registers: every instruction either runs or halts
// cleanly (the sanitizer build checks that no handler has undefined behaviour).
TEST(RandomInstructions, RunOrHaltCleanly)
{
    Machine m;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    unsigned ran = 0;
    for (int i = 0; i < 20000; ++i) {
        std::uint8_t code[10];
        for (auto& b : code) b = static_cast<std::uint8_t>(next());
        m.bus.poke(0x1000, code, sizeof code);
        for (int r = 0; r < 8; ++r) m.cpu.er[r] = next() << (r & 1 ? 8 : 0);
        m.cpu.er[7] = 0xFF8000;
        m.cpu.ccr = static_cast<std::uint8_t>(next());
        m.cpu.start_at(0x1000);
        m.cpu.step();
        if (m.cpu.state() != h8::CpuState::halted) ++ran;
        EXPECT_EQ(m.cpu.state() == h8::CpuState::halted, h8::match_form(code, sizeof code) == nullptr);
    }
    EXPECT_GT(ran, 5000u);
}

} // namespace
