// The CPU's view of the address space: a map of regions, each served by a
// Device. Peripherals of the board implement Device; the CPU only talks to Bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// States one access to a region costs: a byte access and a word access.
// On-chip flash and RAM: 2 and 2. On-chip I/O registers of an 8-bit module:
// 3 per byte (unconfirmed figure) and 6 per word (two byte cycles).
struct AccessCost {
    std::uint8_t byte_states = 2;
    std::uint8_t word_states = 2;
};
inline constexpr AccessCost on_chip_memory_cost{2, 2};
inline constexpr AccessCost io8_cost{3, 6};   // byte figure unconfirmed

// Told when memory that the CPU may have predecoded changes (CPU writes,
// pokes, or a device calling Bus::invalidate). The CPU registers itself.
class CodeObserver {
public:
    virtual ~CodeObserver() = default;
    virtual void code_changed(std::uint32_t first, std::uint32_t last) = 0;
    // The region map changed (map(), set_address_bits()).
    virtual void layout_changed() {}
};

// One mapped range of the address space.
struct Region {
    std::uint32_t first = 0, last = 0;   // decoded addresses, inclusive; empty if first > last
    Device* device = nullptr;
    AccessCost cost;
    RegionKind kind = RegionKind::unmapped;
    // Optional fast path: the bytes of [first, last] in memory. Reads come
    // from here without a call of the device; writes go here too when
    // direct_writes is set (RAM), else to the device (flash: its controller
    // sees the write). Predecoded code is cached only for regions with direct
    // bytes; a device that changes those bytes itself calls Bus::invalidate.
    std::uint8_t* direct = nullptr;
    bool direct_writes = false;
    // Optional: counts the CPU's writes that go to the direct bytes (the
    // device is not called for those), so that its owner can tell whether
    // the program changed anything. The CPU's write fast path counts too.
    std::uint64_t* write_count = nullptr;
    unsigned index = 0;                  // position in Bus::regions()
    std::vector<std::uint8_t> code_blocks; // 1 per 64 bytes holding cached code
};

// A plain RAM or ROM, for the CPU's tests and benchmarks (the board has
// memory devices of its own).
class Memory : public Device {
public:
    Memory(std::size_t size, bool writable, std::uint32_t base = 0, std::uint8_t fill = 0x00)
        : bytes_(size, fill), writable_(writable), base_(base) {}
    std::uint8_t read8(std::uint32_t addr) override { return bytes_[(addr - base_) % bytes_.size()]; }
    void write8(std::uint32_t addr, std::uint8_t v) override
    {
        if (writable_) bytes_[(addr - base_) % bytes_.size()] = v;
    }
    std::uint8_t* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::uint32_t base() const { return base_; }
    bool writable() const { return writable_; }
private:
    std::vector<std::uint8_t> bytes_;
    bool writable_;
    std::uint32_t base_;
};

// The address space the CPU sees. Addresses given to the Bus are CPU
// addresses (24 bits); with 20-bit decoding A23..A20 are ignored, so
// 0x0FFFBC and 0xFFFFBC reach the same register. Regions are mapped with
// either form of their address. Unmapped addresses read 0xFF and ignore
// writes. Word accesses ignore address bit 0 (the chip's word alignment).
class Bus {
public:
    explicit Bus(unsigned address_bits = 24);
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // 20 or 24. Set it before mapping: a later change keeps every region at
    // its decoded address (a region mapped at 0xFFEF10 with 20 bits stays at
    // 0x0FEF10).
    void set_address_bits(unsigned bits);
    unsigned address_bits() const { return bits_; }
    std::uint32_t decode(std::uint32_t addr) const { return addr & mask_; }

    // Maps [first, last] (either address form). A later mapping takes its
    // range out of earlier ones (they shrink or split), in units of 4 bytes:
    // a 4-byte unit belongs to the region mapped last. Returns the region's
    // index in regions(). At most 254 regions. write_count: see Region.
    unsigned map(std::uint32_t first, std::uint32_t last, Device& dev, AccessCost cost,
                 RegionKind kind, std::uint8_t* direct = nullptr, bool direct_writes = false,
                 std::uint64_t* write_count = nullptr);
    // Maps a Memory at mem.base() with its bytes as the direct fast path.
    unsigned map_memory(Memory& mem, AccessCost cost, RegionKind kind);
    // States of an access to unmapped space (default 2 and 2).
    void set_unmapped_cost(AccessCost c) { unmapped_.cost = c; }
    // Called on every access to unmapped space (addr decoded, write flag).
    std::function<void(std::uint32_t, bool)> on_unmapped;

    const std::vector<std::unique_ptr<Region>>& regions() const { return regions_; }
    Region& region_at(std::uint32_t addr)   // addr decoded or not
    {
        std::uint8_t i = lookup_[(addr & mask_) >> 2];
        return i ? *regions_[i - 1] : unmapped_;
    }
    // Bumped by every map() so that the CPU rebuilds its caches.
    unsigned generation() const { return generation_; }

    // CPU-side accesses. states (optional) receives the access's cost.
    std::uint8_t read8(std::uint32_t addr, unsigned* states = nullptr);
    std::uint16_t read16(std::uint32_t addr, unsigned* states = nullptr);
    void write8(std::uint32_t addr, std::uint8_t v, unsigned* states = nullptr);
    void write16(std::uint32_t addr, std::uint16_t v, unsigned* states = nullptr);

    // Backdoor access for devices, loaders and tests: no cost, no device side
    // effects where the region has direct bytes (poke writes them even in a
    // read-only region); otherwise the device's read8/write8. Keeps the CPU's
    // predecoded code correct.
    std::uint8_t peek(std::uint32_t addr);
    void poke(std::uint32_t addr, std::uint8_t v);
    void poke(std::uint32_t addr, const std::uint8_t* data, std::size_t n);
    // A device changed bytes [first, last] behind the Bus's back.
    void invalidate(std::uint32_t first, std::uint32_t last);

    // The simulated time in states. The CPU advances it; devices read it.
    // It is current at the start of every instruction and includes the
    // instruction-fetch and internal states of the running instruction
    // while its data accesses take place.
    std::uint64_t now() const { return *clock_; }
    void set_now(std::uint64_t s) { *clock_ = s; }
    void advance(std::uint64_t n) { *clock_ += n; }
    // The CPU keeps the counter itself (it is its hottest variable); the
    // Bus reads it through this pointer. detach_clock() takes it back.
    void attach_clock(std::uint64_t* c)
    {
        *c = *clock_;
        clock_ = c;
    }
    void detach_clock()
    {
        states_ = *clock_;
        clock_ = &states_;
    }

    void set_code_observer(CodeObserver* o) { observer_ = o; }
    // Marks that code at addr (decoded) is cached; used by the CPU.
    void mark_code(Region& r, std::uint32_t addr)
    {
        r.code_blocks[(addr - r.first) >> 6] = 1;
    }

private:
    // After a write of [first,last] in region r: tell the observer if code
    // cached there may have changed.
    void note_write(Region& r, std::uint32_t first, std::uint32_t last);
    void carve(std::uint32_t first, std::uint32_t last);

    unsigned bits_ = 24;
    std::uint32_t mask_ = 0xFFFFFF;
    std::vector<std::uint8_t> lookup_;   // region index + 1 per 4 bytes
    std::vector<std::unique_ptr<Region>> regions_;
    Region unmapped_;
    class Unmapped : public Device {
    public:
        std::uint8_t read8(std::uint32_t) override { return 0xFF; }
        void write8(std::uint32_t, std::uint8_t) override {}
    } unmapped_device_;
    std::uint64_t states_ = 0;
    std::uint64_t* clock_ = &states_;
    unsigned generation_ = 0;
    CodeObserver* observer_ = nullptr;
};

} // namespace h8
