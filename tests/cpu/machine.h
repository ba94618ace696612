// A small machine for the CPU tests: 64 KiB RAM at 0x000000 (vectors and
// code), 64 KiB RAM at 0xFF0000 (stack, @aa:8 area), on-chip costs.
#pragma once

#include "cpu.h"

#include <cstdint>
#include <string>
#include <vector>

struct Machine {
    h8::Bus bus{24};
    h8::Memory low{0x10000, true, 0x000000};
    h8::Memory high{0x10000, true, 0xFF0000};
    h8::Cpu cpu{bus};

    explicit Machine(unsigned bits = 24)
    {
        bus.set_address_bits(bits);
        bus.map_memory(low, h8::on_chip_memory_cost, h8::RegionKind::ram);
        bus.map_memory(high, h8::on_chip_memory_cost, h8::RegionKind::ram);
    }
    static std::vector<std::uint8_t> hex(const std::string& s)
    {
        std::vector<std::uint8_t> v;
        std::string digits;
        for (char c : s)
            if (c != ' ') digits += c;
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            v.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return v;
    }
    // Puts code at addr and sets PC there.
    void load(std::uint32_t addr, const std::string& code)
    {
        auto b = hex(code);
        bus.poke(addr, b.data(), b.size());
        cpu.start_at(addr);
    }
    // Runs one instruction and returns its states.
    std::uint64_t step()
    {
        std::uint64_t t = bus.now();
        cpu.step();
        return bus.now() - t;
    }
};
