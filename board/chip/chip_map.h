// The chip's address map: every range of the address space bound to what
// serves it (flash, RAM, the registers of each module, holes), with
// overlaps refused. The I/O register page is one device that hands each
// byte to its module; a hole, or a register of a module that is not
// modelled, is reported through on_unmapped like unmapped space (the
// unmodelled register still answers with its reset value).
//
// The layout of this chip is in chip_layout.cpp.
#pragma once

#include "registers.h"

#include "cpu/bus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

// A range that overlaps one mapped before, or an I/O page with gaps.
struct MapError : std::logic_error {
    using std::logic_error::logic_error;
};

class ChipMap : public h8::Device {
public:
    // The I/O page is [io_first, io_last] (either address form).
    ChipMap(h8::Bus& bus, std::uint32_t io_first, std::uint32_t io_last);

    // Memory with the CPU's fast paths (see h8::Region).
    void memory(const char* name, std::uint32_t first, std::uint32_t last, h8::Device& dev, h8::AccessCost cost,
                h8::RegionKind kind, std::uint8_t* direct = nullptr, bool direct_writes = false,
                std::uint64_t* write_count = nullptr);
    // Space that is nothing on this chip: outside the I/O page the Bus's
    // unmapped space, inside it bytes reported on every access.
    void hole(const char* name, std::uint32_t first, std::uint32_t last);
    // A module's registers at `base` per its table. `modelled` false: the
    // registers answer but each access is reported. A cost other than the
    // I/O page's gets a region of its own over the module's bytes.
    void module(const char* name, std::uint32_t base, RegisterTable table, h8::Device& dev,
                bool modelled = true, h8::AccessCost cost = h8::io8_cost);
    // Every byte of the I/O page listed exactly once (MapError otherwise).
    void check_complete() const;

    struct Entry {
        const char* name;
        std::uint32_t first, last;   // decoded addresses, inclusive
        enum Kind { memory, hole, module } kind;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    // The modules with their register tables, as bound.
    struct Module {
        const char* name;
        std::uint32_t base;
        RegisterTable table;
        bool modelled;
    };
    const std::vector<Module>& modules() const { return modules_; }
    // What serves an address: "itu TCR0", "hole", "flash"; empty if nothing.
    std::string describe(std::uint32_t addr) const;

    // The I/O page as a device (the Bus calls it).
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;
    std::uint16_t read16(std::uint32_t addr) override;
    void write16(std::uint32_t addr, std::uint16_t value) override;

    // Writes to and reads of the page, and reads of counters (the
    // polling-loop probe tells a loop that only polls status registers from
    // one that works; a chunk that touches no register can run long).
    std::uint64_t writes = 0, reads = 0;
    std::uint64_t unstable_reads = 0;
    // An access to a hole or an unmodelled register: decoded address, write
    // flag, and what is there ("hole", "dmac MAR0AR").
    std::function<void(std::uint32_t addr, bool write, const std::string& what)> on_unmapped;

private:
    struct Byte {
        h8::Device* dev = nullptr;     // null: a hole (or not listed yet)
        const Register* reg = nullptr;
        const char* module = nullptr;
        bool listed = false;
        bool counts = false;           // a counter (Register::counts)
        bool modelled = true;
        bool plain = false;            // a modelled register: nothing to report
    };
    void add(const Entry& e);
    Byte* io_byte(std::uint32_t addr);
    void report(std::uint32_t addr, bool write, const Byte& b);

    h8::Bus& bus_;
    std::uint32_t mask_;   // the Bus's address decoding (fixed once mapped)
    std::uint32_t io_first_, io_last_;
    std::vector<Entry> entries_;
    std::vector<Module> modules_;
    std::vector<Byte> io_;   // one per byte of the I/O page
};

} // namespace board
