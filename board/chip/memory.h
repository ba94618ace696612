// On-chip RAM. It counts the CPU's writes, so that the board can tell a loop
// that only polls from one that changes anything.
#pragma once

#include "cpu/bus.h"

#include <cstdint>
#include <vector>

namespace board {

constexpr std::uint32_t ram_start = 0xFFEF10, ram_end = 0xFFFF0F; // inclusive
constexpr std::uint32_t ram_size = ram_end - ram_start + 1;
constexpr std::uint32_t io_start = 0xFFFF1C;

class Ram : public h8::Device {
public:
    Ram() : bytes_(ram_size, 0) {}
    // Works for 20-bit (0x0FEF10..) and 24-bit (0xFFEF10..) addresses alike.
    static std::uint32_t offset(std::uint32_t addr) { return ((addr & 0xFFFFF) - 0xFEF10) % ram_size; }
    std::uint8_t read8(std::uint32_t addr) override { return bytes_[offset(addr)]; }
    void write8(std::uint32_t addr, std::uint8_t value) override
    {
        ++writes;
        bytes_[offset(addr)] = value;
    }
    void write16(std::uint32_t addr, std::uint16_t value) override
    {
        ++writes;
        std::uint32_t at = offset(addr & ~1u);
        bytes_[at] = static_cast<std::uint8_t>(value >> 8);
        bytes_[at + 1] = static_cast<std::uint8_t>(value);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    // The CPU's writes: counted here, and by the Bus and the CPU when the
    // bytes are mapped with direct writes (Region::write_count).
    std::uint64_t writes = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace board
