// The CPU's view of the address space: a map of regions, each served by a
// Device. Peripherals of the board implement Device; the CPU only talks to Bus.
#pragma once

#include <cstdint>

namespace h8 {

enum class RegionKind { flash, ram, io, unmapped };

// A memory-mapped device. Addresses are full decoded addresses (after the
// 20/24-bit decoding of the Bus). Word accesses are to even addresses.
class Device {
public:
    virtual ~Device() = default;
    virtual std::uint8_t read8(std::uint32_t addr) = 0;
    virtual void write8(std::uint32_t addr, std::uint8_t value) = 0;
    virtual std::uint16_t read16(std::uint32_t addr)
    {
        return static_cast<std::uint16_t>(read8(addr) << 8 | read8(addr + 1));
    }
    virtual void write16(std::uint32_t addr, std::uint16_t value)
    {
        write8(addr, static_cast<std::uint8_t>(value >> 8));
        write8(addr + 1, static_cast<std::uint8_t>(value));
    }
};

} // namespace h8
