/*
 * Routes accesses to the device mapped at the low address byte, while counting writes and the
 * reads of registers not marked stable. Unmapped reads give 0xFF, and unmapped writes are dropped
 * but still counted.
 */
#include "memory.h"

namespace board {

void IoSpace::map(std::uint8_t low_first, std::uint8_t low_last, h8::Device* dev, bool stable)
{
    // The index is wider than a byte, as an 8-bit one would wrap and loop forever when low_last is
    // 0xFF.
    for (unsigned a = low_first; a <= low_last; ++a) {
        dev_[a] = dev;
        stable_[a] = stable;
    }
}

std::uint8_t IoSpace::read8(std::uint32_t addr)
{
    unsigned low = addr & 0xFF;
    if (!dev_[low])
        return 0xFF;
    if (!stable_[low])
        ++unstable_reads;
    return dev_[low]->read8(addr);
}

void IoSpace::write8(std::uint32_t addr, std::uint8_t value)
{
    ++writes;
    unsigned low = addr & 0xFF;
    if (dev_[low])
        dev_[low]->write8(addr, value);
}

std::uint16_t IoSpace::read16(std::uint32_t addr)
{
    unsigned low = addr & 0xFF;
    if (low < 255 && dev_[low] && dev_[low] == dev_[low + 1]) {
        if (!stable_[low] || !stable_[low + 1])
            ++unstable_reads;
        return dev_[low]->read16(addr);
    }
    return static_cast<std::uint16_t>(read8(addr) << 8 | read8(addr + 1));
}

void IoSpace::write16(std::uint32_t addr, std::uint16_t value)
{
    unsigned low = addr & 0xFF;
    // A word stays whole when one device owns both bytes, and then counts as one write; otherwise
    // it is split high byte first and counts as two.
    if (low < 255 && dev_[low] && dev_[low] == dev_[low + 1]) {
        ++writes;
        dev_[low]->write16(addr, value);
        return;
    }
    write8(addr, static_cast<std::uint8_t>(value >> 8));
    write8(addr + 1, static_cast<std::uint8_t>(value));
}

} // namespace board
