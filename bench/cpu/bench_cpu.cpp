// Speed of the H8/300H CPU in simulated states per second, on a mixed
// program and on a tight polling loop reading an I/O register, run from
// on-chip RAM of a chip-like memory map (20-bit decoding, flash, RAM, I/O).
// Usage: bench_cpu [STATES [PROGRAM]]   (default 400000000 simulated states per
// figure; PROGRAM: only mixed, polling or waitloop)
#include "cpu.h"
#include "disasm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// mixed: a byte loop with memory accesses, ALU, bit operations, a
// subroutine with long pushes, a multiply, an I/O read. Listing:
//   mov.l #0xfffefc,er7
// loop: mov.l #0xfff800,er1 ; mov.w #0x20,r2
// inner: mov.b @er1+,r0l ; add.b r0l,r3l ; addx #0x0,r3h
//   mov.w r3,@(0x100:16,er1) ; bset #0x1,r0l ; shll.b r0l ; dec.w #1,r2 ; bne inner
//   bsr sub ; mulxu.b r0l,r4 ; btst #0x6,@0xbc:8 ; mov.l @0xfff800:32,er5
//   cmp.l er5,er4 ; bra loop
// sub: mov.l er1,@-er7 ; xor.w r4,r4 ; mov.l @er7+,er1 ; rts
const std::vector<std::uint8_t> mixed = {
    0x7a, 0x07, 0x00, 0xff, 0xfe, 0xfc, 0x7a, 0x01, 0x00, 0xff, 0xf8, 0x00, 0x79, 0x02,
    0x00, 0x20, 0x6c, 0x18, 0x08, 0x8b, 0x93, 0x00, 0x6f, 0x93, 0x01, 0x00, 0x70, 0x18,
    0x10, 0x08, 0x1b, 0x52, 0x46, 0xee, 0x55, 0x12, 0x50, 0x84, 0x7e, 0xbc, 0x73, 0x60,
    0x01, 0x00, 0x6b, 0x25, 0x00, 0xff, 0xf8, 0x00, 0x1f, 0xd4, 0x40, 0xd0, 0x01, 0x00,
    0x6d, 0xf1, 0x65, 0x44, 0x01, 0x00, 0x6d, 0x71, 0x54, 0x70};

// poll: btst #0x6,@0xbc:8 ; beq poll ; bra poll  (the receive wait of a firmware)
const std::vector<std::uint8_t> poll = {0x7e, 0xbc, 0x73, 0x60, 0x47, 0xfa, 0x40, 0xf8};

// waitloop: the timing loop of the flash routines, 6 states a pass:
//   mov.w #0x7fff,r0 ; wait: dec.w #1,r0 ; bpl wait ; bra start
const std::vector<std::uint8_t> waitloop = {0x79, 0x00, 0x7f, 0xff, 0x1b, 0x50, 0x4a, 0xfc, 0x40, 0xf6};

// A status register that never reports a received byte.
class Status : public h8::Device {
public:
    std::uint8_t read8(std::uint32_t) override { return 0x84; }
    void write8(std::uint32_t, std::uint8_t) override {}
};

double run(const char* name, const std::vector<std::uint8_t>& code, std::uint64_t states)
{
    h8::Bus bus(20);
    h8::Memory flash(0x20000, false, 0x000000, 0xFF);
    h8::Memory ram(0x1000, true, 0xFFEF10);
    Status io;
    bus.map_memory(flash, h8::on_chip_memory_cost, h8::RegionKind::flash);
    bus.map_memory(ram, h8::on_chip_memory_cost, h8::RegionKind::ram);
    bus.map(0xFFFF1C, 0xFFFFFF, io, h8::io8_cost, h8::RegionKind::io);
    bus.poke(0xFFF300, code.data(), code.size());
    h8::Cpu cpu(bus);
    cpu.start_at(0xFFF300);
    auto t0 = std::chrono::steady_clock::now();
    cpu.run_until(states);
    auto t1 = std::chrono::steady_clock::now();
    double secs = std::chrono::duration<double>(t1 - t0).count();
    if (cpu.state() != h8::CpuState::running) {
        std::fprintf(stderr, "bench_cpu: %s stopped: %s\n", name, cpu.halt_report().c_str());
        std::exit(1);
    }
    double rate = double(bus.now()) / secs;
    std::printf("cpu %-8s %8.1f M simulated states/s = %6.1f x a 16 MHz chip (%.1f M instructions/s)\n",
                name, rate / 1e6, rate / 16e6, double(cpu.instructions()) / secs / 1e6);
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t states = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 400000000ull;
    if (states == 0) {
        std::fprintf(stderr, "usage: bench_cpu [STATES [mixed|polling|waitloop]]\n");
        return 2;
    }
    const char* only = argc > 2 ? argv[2] : nullptr;
    if (only && std::strcmp(only, "mixed") && std::strcmp(only, "polling") &&
        std::strcmp(only, "waitloop")) {
        std::fprintf(stderr, "usage: bench_cpu [STATES [mixed|polling|waitloop]]\n");
        return 2;
    }
    auto wanted = [&](const char* name) { return !only || !std::strcmp(only, name); };
    if (wanted("mixed")) run("mixed", mixed, states);
    if (wanted("polling")) run("polling", poll, states);
    if (wanted("waitloop")) run("waitloop", waitloop, states);
    return 0;
}
