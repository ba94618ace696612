/*
 * Keeps the list of what serves each address range and passes accesses in the I/O page on to the
 * device behind each byte. At setup memory(), hole() and module() fill entries_ and, for the I/O
 * page, one record per byte in io_; an overlap throws MapError. check_complete() belongs after the
 * last of these calls. From then on the read and write methods look up the byte's record, count
 * the access, report holes and unmodelled registers through on_unmapped, and forward the rest.
 */
#include "chip_map.h"

#include <cstdio>

namespace board {

namespace {
std::string hex(std::uint32_t a)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06x", a);
    return buf;
}
} // namespace

// mask_ is what the bus makes of an address of all ones, so the access methods can decode with a
// plain AND. Both ends of the page are inclusive: 0xFFFF1C-0xFFFFFF gives 228 records.
ChipMap::ChipMap(h8::Bus& bus, std::uint32_t io_first, std::uint32_t io_last)
    : bus_(bus), mask_(bus.decode(0xFFFFFFFFu)), io_first_(bus.decode(io_first)), io_last_(bus.decode(io_last)),
      io_(io_last_ - io_first_ + 1)
{
    bus_.map(io_first_, io_last_, *this, h8::io8_cost, h8::RegionKind::io);
}

void ChipMap::add(const Entry& e)
{
    // Two inclusive ranges overlap when each starts no later than the other ends. Module entries
    // are skipped because they span from the first to the last register and may enclose holes or
    // other modules; the I/O page is checked byte by byte instead.
    for (const Entry& o : entries_)
        if (o.kind != Entry::module && e.first <= o.last && o.first <= e.last)
            throw MapError("chip map: " + std::string(e.name) + " at " + hex(e.first) + "-" + hex(e.last) +
                           " overlaps " + o.name + " at " + hex(o.first) + "-" + hex(o.last));
    entries_.push_back(e);
}

ChipMap::Byte* ChipMap::io_byte(std::uint32_t addr)
{
    addr = bus_.decode(addr);
    return addr >= io_first_ && addr <= io_last_ ? &io_[addr - io_first_] : nullptr;
}

void ChipMap::memory(const char* name, std::uint32_t first, std::uint32_t last, h8::Device& dev,
                     h8::AccessCost cost, h8::RegionKind kind, std::uint8_t* direct, bool direct_writes,
                     std::uint64_t* write_count)
{
    first = bus_.decode(first);
    last = bus_.decode(last);
    if (first <= io_last_ && io_first_ <= last)
        throw MapError("chip map: " + std::string(name) + " at " + hex(first) + "-" + hex(last) +
                       " overlaps the I/O page");
    add({name, first, last, Entry::memory});
    bus_.map(first, last, dev, cost, kind, direct, direct_writes, write_count);
}

void ChipMap::hole(const char* name, std::uint32_t first, std::uint32_t last)
{
    first = bus_.decode(first);
    last = bus_.decode(last);
    bool in_io = first >= io_first_ && last <= io_last_;
    if (!in_io && first <= io_last_ && io_first_ <= last)
        throw MapError("chip map: hole " + std::string(name) + " at " + hex(first) + "-" + hex(last) +
                       " crosses the edge of the I/O page");
    if (!in_io) {
        add({name, first, last, Entry::hole});   // the Bus's unmapped space
        return;
    }
    // All bytes are checked before the first is marked, so a refused hole leaves no partial marks.
    // The marked bytes get no device, which is how describe() and the access methods recognise a
    // hole.
    for (std::uint32_t a = first; a <= last; ++a) {
        Byte& b = *io_byte(a);
        if (b.listed)
            throw MapError("chip map: hole " + std::string(name) + " at " + hex(a) + " overlaps " + describe(a));
    }
    for (std::uint32_t a = first; a <= last; ++a) {
        Byte& b = *io_byte(a);
        b.listed = true;
        b.module = name;
    }
    entries_.push_back({name, first, last, Entry::hole});
}

void ChipMap::module(const char* name, std::uint32_t base, RegisterTable table, h8::Device& dev, bool modelled,
                     h8::AccessCost cost)
{
    base = bus_.decode(base);
    // These start values leave lo above hi when the table is empty, and such a module is not
    // listed at all.
    std::uint32_t lo = ~0u, hi = 0;
    for (const Register& r : table) {
        // A register of size 2 at offset 4 covers base + 4 and base + 5. Each register is marked
        // before the next is checked, so an overlap within one table is found too.
        std::uint32_t first = base + r.offset, last = first + r.size - 1;
        for (std::uint32_t a = first; a <= last; ++a) {
            Byte* b = io_byte(a);
            if (!b)
                throw MapError("chip map: " + std::string(name) + " " + r.name + " at " + hex(a) +
                               " lies outside the I/O page");
            if (b->listed)
                throw MapError("chip map: " + std::string(name) + " " + r.name + " at " + hex(a) + " overlaps " +
                               describe(a));
        }
        for (std::uint32_t a = first; a <= last; ++a)
            *io_byte(a) = Byte{&dev, &r, name, true, r.counts, modelled, modelled};
        lo = std::min(lo, first);
        hi = std::max(hi, last);
    }
    if (lo > hi)
        return;
    modules_.push_back({name, base, table, modelled});
    entries_.push_back({name, lo, hi, Entry::module});
    // A module with its own access cost has its span mapped again at that cost. The handler is
    // still this map, so holes inside the span are reported as before.
    if (cost.byte_states != h8::io8_cost.byte_states || cost.word_states != h8::io8_cost.word_states)
        bus_.map(lo, hi, *this, cost, h8::RegionKind::io);
}

void ChipMap::check_complete() const
{
    // Only the I/O page must be covered without gaps; the first unlisted byte throws.
    for (std::uint32_t i = 0; i < io_.size(); ++i)
        if (!io_[i].listed)
            throw MapError("chip map: nothing listed at " + hex(io_first_ + i));
}

std::string ChipMap::describe(std::uint32_t addr) const
{
    addr = bus_.decode(addr);
    if (addr >= io_first_ && addr <= io_last_) {
        const Byte& b = io_[addr - io_first_];
        if (!b.listed)
            return "";
        if (!b.dev)
            return std::string("hole (") + b.module + ")";
        return std::string(b.module) + " " + b.reg->name;
    }
    for (const Entry& e : entries_)
        if (addr >= e.first && addr <= e.last)
            return e.kind == Entry::hole ? std::string("hole (") + e.name + ")" : std::string(e.name);
    return "";
}

// The text names the register when a device stands behind the byte, and is empty for a hole.
void ChipMap::report(std::uint32_t addr, bool write, const Byte& b)
{
    if (on_unmapped)
        on_unmapped(bus_.decode(addr), write, b.dev ? std::string(b.module) + " " + b.reg->name : "");
}

std::uint8_t ChipMap::read8(std::uint32_t addr)
{
    ++reads;
    // No bounds check here: the address must lie in the I/O page, the range mapped to this object.
    Byte& b = io_[(addr & mask_) - io_first_];
    if (b.plain) [[likely]] {
        unstable_reads += b.counts;
        return b.dev->read8(addr);
    }
    report(addr, false, b);
    // A hole reads as 0xFF, while an unmodelled register is reported and then still read from its
    // device.
    if (!b.dev)
        return 0xFF;
    unstable_reads += b.counts;
    return b.dev->read8(addr);
}

void ChipMap::write8(std::uint32_t addr, std::uint8_t value)
{
    ++writes;
    Byte& b = io_[(addr & mask_) - io_first_];
    if (!b.plain) {
        report(addr, true, b);
        // A write to a hole ends here, after it has been counted and reported.
        if (!b.dev)
            return;
    }
    b.dev->write8(addr, value);
}

std::uint16_t ChipMap::read16(std::uint32_t addr)
{
    std::uint32_t i = (addr & mask_) - io_first_;
    // The device gets the word whole, counted as one access, only if it serves both bytes.
    // Otherwise the word is put together from two byte reads, each counted and reported for
    // itself; 0x12 and 0x34 give 0x1234.
    if (i + 1 < io_.size() && io_[i].plain && io_[i].dev == io_[i + 1].dev) {
        ++reads;
        if (io_[i].counts || io_[i + 1].counts)
            ++unstable_reads;
        return io_[i].dev->read16(addr);
    }
    return static_cast<std::uint16_t>(read8(addr) << 8 | read8(addr + 1));
}

void ChipMap::write16(std::uint32_t addr, std::uint16_t value)
{
    std::uint32_t i = (addr & mask_) - io_first_;
    if (i + 1 < io_.size() && io_[i].plain && io_[i].dev == io_[i + 1].dev) {
        ++writes;
        io_[i].dev->write16(addr, value);
        return;
    }
    // The high byte belongs to the lower address: 0x1234 is written as 0x12 and then 0x34.
    write8(addr, static_cast<std::uint8_t>(value >> 8));
    write8(addr + 1, static_cast<std::uint8_t>(value));
}

} // namespace board
