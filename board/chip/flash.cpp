/*
 * Simulates programming of the flash cells from the order of register and array writes and the
 * scheduler time between them. Memory::write8 latches a byte, write_flmcr starts and ends pulses
 * as P changes, and end_pulse credits the elapsed states to the latched cell and programs it once
 * the total suffices. Steps out of order go to misuse, which logs and counts them but changes no
 * programming state.
 */
#include "flash.h"

namespace board {

namespace {
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"FLMCR", 0, 1, 0x80, 0x4F, false, "checked: VPP (bit 7) reads 1 with the programming voltage on; bits 5-4 read 0"},
    {"EBR1", 2, 1, 0x00, 0xFF, false, "checked"},
    {"EBR2", 3, 1, 0x00, 0xFF, false, "checked"},
};
} // namespace

const RegisterTable flash_registers = table_of(registers);

// Pulse k lasts 6 * (40 * 2^k + 1) states, so n = 2 gives 246 + 486 = 732; n of 0 or less gives 0.
States pulse_series_states(int n)
{
    States total = 0;
    for (int k = 0; k < n; ++k)
        total += 6 * ((States{40} << k) + 1);
    return total;
}

Flash::Flash(Scheduler& sched, Trace& trace)
    : sched_(sched), trace_(trace), cells_(flash_size, 0xFF)
{
}

// A running pulse is dropped here without being counted or credited; time from finished pulses
// stays in given_.
void Flash::reset()
{
    flmcr_ = flmcr::VPP;
    ebr1_ = ebr2_ = 0;
    latched_ = verified_ = pulsing_ = false;
}

void Flash::erase()
{
    for (std::uint32_t a = 0; a < flash_size; ++a)
        cells_[a] = 0xFF;
    // This has to follow the fill: a cell with bit 3 stuck ends as 0xF7, and blank() then returns
    // false.
    for (auto& [addr, mask] : stuck_)
        cells_[addr] &= static_cast<std::uint8_t>(~mask);
    // An erased cell needs its full pulse time again.
    given_.clear();
    if (on_change)
        on_change(0, flash_size - 1);
}

bool Flash::blank() const
{
    for (std::uint8_t c : cells_)
        if (c != 0xFF)
            return false;
    return true;
}

void Flash::misuse(const char* what)
{
    ++misuse_;
    trace_.log(sched_.now(), "flash", "misuse: %s", what);
}

std::uint8_t Flash::Memory::read8(std::uint32_t addr)
{
    addr &= flash_size - 1;
    if ((f.flmcr_ & flmcr::PV) && f.latched_ && addr == f.latch_addr_)
        f.verified_ = true;
    return f.cells_[addr];
}

void Flash::Memory::write8(std::uint32_t addr, std::uint8_t value)
{
    addr &= flash_size - 1;
    ++f.writes;
    if (!(f.flmcr_ & flmcr::VPPE)) {
        f.trace_.log(f.sched_.now(), "flash", "write 0x%06x 0x%02x ignored: VPPE clear", addr, value);
        return;
    }
    // The new latch still replaces the old one; a verify is either a PV read of the latched
    // address or PV rising while a byte is latched.
    if (f.latched_ && !f.verified_)
        f.misuse("second latch before verify");
    f.latched_ = true;
    f.verified_ = false;
    f.latch_addr_ = addr;
    f.latch_value_ = value;
    f.trace_.log(f.sched_.now(), "flash", "latch 0x%06x 0x%02x", addr, value);
}

std::uint8_t Flash::Registers::read8(std::uint32_t addr)
{
    switch (addr & 0xFF) {
    case 0x40: return f.flmcr_;
    case 0x42: return f.ebr1_;
    case 0x43: return f.ebr2_;
    default: return 0xFF;
    }
}

void Flash::Registers::write8(std::uint32_t addr, std::uint8_t value)
{
    switch (addr & 0xFF) {
    case 0x40:
        f.write_flmcr(value);
        break;
    case 0x42:
        f.ebr1_ = value;
        f.trace_.log(f.sched_.now(), "flash", "EBR1 0x%02x", value);
        break;
    case 0x43:
        f.ebr2_ = value;
        f.trace_.log(f.sched_.now(), "flash", "EBR2 0x%02x", value);
        break;
    default:
        break;
    }
}

void Flash::write_flmcr(std::uint8_t value)
{
    std::uint8_t old = flmcr_;
    flmcr_ = static_cast<std::uint8_t>(flmcr::VPP | (value & 0x4F));
    trace_.log(sched_.now(), "flash", "FLMCR 0x%02x", flmcr_);
    // Bits going from 0 to 1, so rewriting FLMCR with P still set does not restart the pulse.
    std::uint8_t rising = flmcr_ & static_cast<std::uint8_t>(~old);
    if (rising & flmcr::E)
        misuse("E set");
    if (rising & flmcr::EV)
        misuse("EV set");
    // The CPU may read the cell straight from the array, so a PV phase after
    // the latch counts as its verify.
    if ((rising & flmcr::PV) && latched_)
        verified_ = true;
    // This comes before the latch is dropped below, so a write that clears P and VPPE together
    // still credits the latched byte.
    if (pulsing_ && (!(flmcr_ & flmcr::P) || !(flmcr_ & flmcr::VPPE)))
        end_pulse();
    if (rising & flmcr::P) {
        if (!(flmcr_ & flmcr::VPPE)) {
            misuse("P set without VPPE");
        } else {
            pulsing_ = true;
            pulse_start_ = sched_.now();
        }
    }
    if (!(flmcr_ & flmcr::VPPE))
        latched_ = false;
}

void Flash::end_pulse()
{
    pulsing_ = false;
    States length = sched_.now() - pulse_start_;
    ++pulses_;
    trace_.log(sched_.now(), "flash", "pulse 0x%06x %llu states", latched_ ? latch_addr_ : 0u,
               static_cast<unsigned long long>(length));
    if (length > too_long_pulse_states)
        misuse("pulse far longer than the longest programming pulse");
    if (!latched_) {
        misuse("pulse with no byte latched");
        return;
    }
    auto it = need_.find(latch_addr_);
    States need = it == need_.end() ? default_need_ : it->second;
    States& given = given_[latch_addr_];
    // Time adds up over pulses until an erase: with a need of 700, pulses of 246 and 486 states
    // program the cell on the second, at 732.
    given += length;
    if (need != never && given >= need) {
        std::uint8_t before = cells_[latch_addr_];
        // The AND can only clear bits: latching 0xF0 over 0x5A leaves 0x50.
        cells_[latch_addr_] &= latch_value_;
        if (cells_[latch_addr_] != before) {
            ++programmed_;
            if (on_change)
                on_change(latch_addr_, latch_addr_);
        }
    }
}

} // namespace board
