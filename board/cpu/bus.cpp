// Address decoding and the region map of the Bus.
#include "bus.h"
#include "forms.h"

#include <stdexcept>

namespace h8 {

// Entry 0 of lookup_ leads to unmapped_, which spans all 24 bits and is kept out of regions_.
Bus::Bus(unsigned address_bits)
{
    unmapped_.device = &unmapped_device_;
    unmapped_.first = 0;
    unmapped_.last = 0xFFFFFF;
    set_address_bits(address_bits);
}

void Bus::set_address_bits(unsigned bits)
{
    // Any value but 20 means 24.
    bits_ = bits == 20 ? 20 : 24;
    mask_ = bits_ == 20 ? 0x0FFFFF : 0xFFFFFF;
    lookup_.assign((mask_ >> 2) + 1, 0);   // only decoded addresses look up
    // Re-enter existing regions under the new decoding.
    std::vector<std::unique_ptr<Region>> old;
    // map() appends to regions_ and numbers from its size, so the old list is moved aside first.
    // Empty regions are dropped here, so indexes can change, and references to the old Region
    // objects end with this call.
    old.swap(regions_);
    for (auto& r : old)
        if (r->first <= r->last)
            map(r->first, r->last, *r->device, r->cost, r->kind, r->direct, r->direct_writes, r->write_count);
    ++generation_;
    if (observer_) observer_->layout_changed();
}

// Cuts the 4-byte units of [f, l] out of the regions mapped so far, so that
// every region's [first, last] is exactly what the lookup gives it: a region
// loses its ends or is split in two around the new one.
void Bus::carve(std::uint32_t f, std::uint32_t l)
{
    // Rounds out to whole units: 0x1002 to 0x1005 takes 0x1000 to 0x1007.
    const std::uint32_t uf = f & ~3u, ul = l | 3u;
    // Pieces appended below lie wholly past ul, so the loop need not visit them. Regions are held
    // by pointer, so r stays valid while the vector grows.
    const std::size_t n = regions_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Region& r = *regions_[i];
        if (r.first > r.last || r.last < uf || r.first > ul) continue;
        const bool left = r.first < uf, right = r.last > ul;
        // The right piece is copied before r is cut, while r.last still holds the old end. Code
        // marks count 64-byte blocks from the region's first byte, so a piece with a new start
        // needs fresh ones.
        if (right) {
            auto piece = std::make_unique<Region>(r);
            piece->first = ul + 1;
            if (piece->direct) piece->direct = r.direct + (piece->first - r.first);
            piece->index = static_cast<unsigned>(regions_.size());
            if (piece->direct) piece->code_blocks.assign(((piece->last - piece->first) >> 6) + 1, 0);
            for (std::uint32_t u = piece->first >> 2; u <= piece->last >> 2; ++u)
                lookup_[u] = static_cast<std::uint8_t>(piece->index + 1);
            regions_.push_back(std::move(piece));
        }
        if (left) {
            r.last = uf - 1;
            if (r.direct) r.code_blocks.assign(((r.last - r.first) >> 6) + 1, 0);
        } else {
            // The slot stays so that the indexes in lookup_ remain right; it still counts toward
            // the limit in map().
            r.first = 1;   // nothing left: an empty region
            r.last = 0;
            r.code_blocks.clear();
        }
    }
}

unsigned Bus::map(std::uint32_t first, std::uint32_t last, Device& dev, AccessCost cost,
                  RegionKind kind, std::uint8_t* direct, bool direct_writes, std::uint64_t* write_count)
{
    // lookup_ holds index + 1 in a byte. carve() can add one piece before the new region goes in:
    // from 253 regions the two get indexes 253 and 254, and the last entry is 255, which just
    // fits.
    if (regions_.size() >= 254) throw std::length_error("h8::Bus: too many regions");
    auto r = std::make_unique<Region>();
    r->first = first & mask_;
    r->last = last & mask_;
    if (r->last < r->first) r->last = r->first;
    // Comes before the push_back, or the new region would be carved out too.
    carve(r->first, r->last);
    r->device = &dev;
    r->cost = cost;
    r->kind = kind;
    r->direct = direct;
    r->direct_writes = direct && direct_writes;
    r->write_count = write_count;
    r->index = static_cast<unsigned>(regions_.size());
    if (direct) r->code_blocks.assign(((r->last - r->first) >> 6) + 1, 0);
    regions_.push_back(std::move(r));
    const Region& reg = *regions_.back();
    for (std::uint32_t u = reg.first >> 2; u <= reg.last >> 2; ++u)
        lookup_[u] = static_cast<std::uint8_t>(reg.index + 1);
    ++generation_;
    if (observer_) observer_->layout_changed();
    return reg.index;
}

unsigned Bus::map_memory(Memory& mem, AccessCost cost, RegionKind kind)
{
    return map(mem.base(), mem.base() + static_cast<std::uint32_t>(mem.size()) - 1, mem, cost,
               kind, mem.data(), mem.writable());
}

void Bus::note_write(Region& r, std::uint32_t first, std::uint32_t last)
{
    if (!observer_ || r.code_blocks.empty()) return;
    // An instruction that starts up to max_instruction_bytes - 1 bytes
    // before first covers it.
    constexpr std::uint32_t reach = max_instruction_bytes - 1;
    // The test keeps the subtraction from going below the region's start. One marked block is
    // enough to report, since the observer is given the whole written range.
    std::uint32_t lo = first >= r.first + reach ? first - reach : r.first;
    for (std::uint32_t b = (lo - r.first) >> 6; b <= ((last - r.first) >> 6); ++b)
        if (r.code_blocks[b]) {
            observer_->code_changed(first, last);
            return;
        }
}

std::uint8_t Bus::read8(std::uint32_t addr, unsigned* states)
{
    addr &= mask_;
    Region& r = region_at(addr);
    if (states) *states = r.cost.byte_states;
    // lookup_ works in 4-byte units, so an address can lead to a region that starts or ends inside
    // its unit; bytes outside the region go to the device.
    if (r.direct && addr >= r.first && addr <= r.last) return r.direct[addr - r.first];
    if (r.kind == RegionKind::unmapped && on_unmapped) on_unmapped(addr, false);
    return r.device->read8(addr);
}

std::uint16_t Bus::read16(std::uint32_t addr, unsigned* states)
{
    addr &= mask_ & ~1u;
    Region& r = region_at(addr);
    if (states) *states = r.cost.word_states;
    if (r.direct && addr >= r.first && addr + 1 <= r.last) {
        const std::uint8_t* p = r.direct + (addr - r.first);
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    if (r.kind == RegionKind::unmapped && on_unmapped) on_unmapped(addr, false);
    return r.device->read16(addr);
}

void Bus::write8(std::uint32_t addr, std::uint8_t v, unsigned* states)
{
    addr &= mask_;
    Region& r = region_at(addr);
    if (states) *states = r.cost.byte_states;
    if (r.direct_writes && addr >= r.first && addr <= r.last) {
        r.direct[addr - r.first] = v;
        if (r.write_count) ++*r.write_count;
    } else {
        if (r.kind == RegionKind::unmapped && on_unmapped) on_unmapped(addr, true);
        r.device->write8(addr, v);
    }
    // Also done after a write the device handled, since a flash controller may have changed the
    // bytes. Regions without direct bytes hold no cached code.
    if (r.direct) note_write(r, addr, addr);
}

void Bus::write16(std::uint32_t addr, std::uint16_t v, unsigned* states)
{
    addr &= mask_ & ~1u;
    Region& r = region_at(addr);
    if (states) *states = r.cost.word_states;
    if (r.direct_writes && addr >= r.first && addr + 1 <= r.last) {
        std::uint8_t* p = r.direct + (addr - r.first);
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
        // One per access, so a word counts once.
        if (r.write_count) ++*r.write_count;
    } else {
        if (r.kind == RegionKind::unmapped && on_unmapped) on_unmapped(addr, true);
        r.device->write16(addr, v);
    }
    if (r.direct) note_write(r, addr, addr + 1 <= r.last ? addr + 1 : addr);
}

std::uint8_t Bus::peek(std::uint32_t addr)
{
    addr &= mask_;
    Region& r = region_at(addr);
    if (r.direct && addr >= r.first && addr <= r.last) return r.direct[addr - r.first];
    return r.device->read8(addr);
}

void Bus::poke(std::uint32_t addr, std::uint8_t v)
{
    addr &= mask_;
    Region& r = region_at(addr);
    // Tests direct rather than direct_writes, so read-only memory can be loaded, and leaves
    // write_count alone because the program did not write.
    if (r.direct && addr >= r.first && addr <= r.last) {
        r.direct[addr - r.first] = v;
        note_write(r, addr, addr);
    } else {
        r.device->write8(addr, v);
    }
}

void Bus::poke(std::uint32_t addr, const std::uint8_t* data, std::size_t n)
{
    // Each byte is decoded on its own, so a block may cross regions.
    for (std::size_t i = 0; i < n; ++i) poke(static_cast<std::uint32_t>(addr + i), data[i]);
}

void Bus::invalidate(std::uint32_t first, std::uint32_t last)
{
    first &= mask_;
    last &= mask_;
    // A range whose end decodes below its start is dropped.
    if (observer_ && last >= first) observer_->code_changed(first, last);
}

} // namespace h8
