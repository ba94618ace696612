// Disassembler for the H8/300H, in the text of h8300-hms-objdump.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace h8 {

class Bus;

struct DisasmLine {
    std::uint32_t addr = 0;
    unsigned len = 0;            // bytes taken (2 for a .word of invalid bytes)
    bool valid = false;
    std::string mnemonic;        // e.g. "mov.b", ".word"
    std::string operands;        // e.g. "@(0x1234:16,er2),r3l", "H'1,H'0"
};

// Disassembles the instruction at p (n bytes available) located at addr.
// Bytes that are no instruction (or an instruction cut off by the end of
// the data) give ".word H'xx,H'yy" over two bytes, as objdump prints them;
// a single last byte gives ".byte H'xx".
DisasmLine disassemble_one(const std::uint8_t* p, std::size_t n, std::uint32_t addr);

// "mnemonic\toperands" (no tab when there are no operands).
std::string disassemble_text(const std::uint8_t* p, std::size_t n, std::uint32_t addr);

// The instruction at addr of the bus (read with Bus::peek, so without device
// side effects where the memory has direct bytes), for trace output:
// "mov.b\t@0xbc:8,r0l". len (optional) receives its length in bytes.
std::string disassemble_at(Bus& bus, std::uint32_t addr, unsigned* len = nullptr);

// The listing line of the instruction at addr of the bus (read as
// disassemble_at reads it), as disassemble_binary prints it, without the
// newline: "00f300\t2abc\tmov.b\t@0xbc:8,r2l".
std::string listing_at(Bus& bus, std::uint32_t addr);

// Prints every instruction of a binary loaded at base, one a line:
// address (6 hex digits) TAB bytes in hex TAB mnemonic TAB operands.
void disassemble_binary(std::ostream& out, const std::vector<std::uint8_t>& bin, std::uint32_t base);

} // namespace h8
