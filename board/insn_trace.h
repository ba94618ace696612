// --trace-instructions: one trace line per instruction, its listing and
// then what it did: the registers it changed and the flags after it, e.g.
//   "1234 insn 000106 29c7 mov.b @0xc7:8,r1l => er1=0x000000ff ccr=0x88 I N".
// The line of an instruction is written when the next one starts (or at
// flush()), once its effects are known.
#pragma once

#include "cpu/cpu.h"
#include "debug/symbols.h"
#include "scheduler.h"
#include "trace.h"

#include <array>
#include <cstdint>
#include <string>

namespace board {

class InstructionTrace {
public:
    explicit InstructionTrace(Trace& trace) : trace_(trace) {}
    // Before the instruction at pc.
    void before(h8::Bus& bus, const h8::Cpu& cpu, std::uint32_t pc, States now);
    // Writes the line of the last instruction.
    void flush(const h8::Cpu& cpu);
    // With symbols, a line names the address: "000106 <main+0x12> 29c7 ...".
    const Symbols* symbols = nullptr;

private:
    Trace& trace_;
    bool pending_ = false;
    States at_ = 0;
    std::string listing_;
    std::array<std::uint32_t, 8> er_{};
    std::uint8_t ccr_ = 0;
};

} // namespace board
