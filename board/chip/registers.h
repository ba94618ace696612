// How a module describes its registers: one table per module, with the
// register's name, its place from the module's first address, its reset
// value, the bits that read its state (the others always read as in the
// reset value: reserved bits that read 1, or 0) and where the facts come
// from. The chip map binds the table's bytes to the module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

struct Register {
    const char* name;
    std::uint8_t offset;      // bytes from the module's first address
    std::uint8_t size;        // 1 or 2 (a word register, high byte first)
    std::uint16_t reset;      // value read after a reset
    std::uint16_t read_mask;  // bits that read the register's state (0: write-only or read-only fixed)
    bool counts;              // reads change with time (a counter), not only by writes and events
    const char* source;       // "manual", "recalled", "checked" and the like
};

struct RegisterTable {
    const Register* regs;
    std::size_t count;
    const Register* begin() const { return regs; }
    const Register* end() const { return regs + count; }
};

template <std::size_t N> constexpr RegisterTable table_of(const Register (&regs)[N]) { return {regs, N}; }

} // namespace board
