/*
 * Runs the timer without ticking it: the count is worked out on demand as base_ plus the whole
 * divider periods since start_, and one scheduled event marks the coming overflow. A write that
 * alters the control byte or the count settles base_ and then calls restart(), which replaces that
 * event. On overflow the timer either calls on_reset or sets OVF, updates its interrupt request
 * and counts on from 0.
 */
#include "watchdog.h"

namespace board {

namespace {
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"TCSR", 0, 1, 0x18, 0xE7, false, "checked: bits 4-3 read 1; written as a word with 0xA5"},
    {"TCNT", 1, 1, 0x00, 0xFF, true, "checked: written as a word at 0xA8 with 0x5A"},
    {"RSTCSR write", 2, 1, 0xFF, 0x00, false, "checked: words with 0xA5 (WRST) or 0x5A (RSTOE)"},
    {"RSTCSR", 3, 1, 0x3F, 0xC0, false, "recalled: bits 5-0 read 1; WRST after a watchdog reset"},
};
} // namespace

const RegisterTable watchdog_registers = table_of(registers);

States Watchdog::divider(std::uint8_t cks)
{
    static const States table[8] = {2, 32, 64, 128, 256, 512, 2048, 4096};
    // The mask lets callers pass the whole TCSR: 0x3B selects entry 3, 128 states per count.
    return table[cks & 7];
}

void Watchdog::reset(bool by_watchdog)
{
    if (scheduled_)
        sched_.cancel(event_);
    scheduled_ = false;
    tcsr_ = tcsr::fixed;
    base_ = 0;
    ovf_read_ = false;
    rstcsr_ = static_cast<std::uint8_t>(by_watchdog ? 0xBF : 0x3F);
    update_interrupt();
}

std::uint8_t Watchdog::tcnt() const
{
    if (!running())
        return base_;
    States counts = (sched_.now() - start_) / divider(tcsr_);
    return static_cast<std::uint8_t>(base_ + counts);
}

std::uint8_t Watchdog::read8(std::uint32_t addr)
{
    switch (addr & 0xFF) {
    case 0xA8:
        if (tcsr_ & tcsr::OVF)
            ovf_read_ = true;
        return tcsr_;
    case 0xA9: return tcnt();
    case 0xAB: return rstcsr_;
    default: return 0xFF;
    }
}

std::uint16_t Watchdog::read16(std::uint32_t addr)
{
    return static_cast<std::uint16_t>(read8(addr) << 8 | read8(addr + 1));
}

void Watchdog::write8(std::uint32_t addr, std::uint8_t value)
{
    trace_.log(sched_.now(), "wdt", "byte write 0x%06x 0x%02x ignored", addr, value);
}

void Watchdog::freeze()
{
    // Must run before tcsr_ changes, since tcnt() uses the old divider and TME bit. start_ stays
    // as it was, so restart() has to follow or the elapsed counts would be added twice.
    base_ = tcnt();
}

void Watchdog::restart()
{
    if (scheduled_)
        sched_.cancel(event_);
    scheduled_ = false;
    if (!running())
        return;
    start_ = sched_.now();
    // From 0xF0 with divider 64 the overflow is 16 * 64 = 1024 states away. A count that was
    // partly through its period starts that period over.
    States due = start_ + (256u - base_) * divider(tcsr_);
    event_ = sched_.at(due, [this] { overflow(); });
    scheduled_ = true;
}

void Watchdog::write16(std::uint32_t addr, std::uint16_t value)
{
    std::uint8_t key = static_cast<std::uint8_t>(value >> 8);
    std::uint8_t data = static_cast<std::uint8_t>(value);
    unsigned low = addr & 0xFF;
    trace_.log(sched_.now(), "wdt", "write 0x%06x 0x%04x", addr, value);
    if (low == 0xA8 && key == 0xA5) {
        freeze();
        std::uint8_t ovf = tcsr_ & tcsr::OVF;
        // OVF clears only by writing 0 after a read that saw it as 1; writing 1 does not set it.
        // With TCSR 0xB8 already read, data 0x20 gives 0x38.
        if (ovf && ovf_read_ && !(data & tcsr::OVF)) {
            ovf = 0;
            ovf_read_ = false;
        }
        tcsr_ = static_cast<std::uint8_t>(ovf | (data & (tcsr::WT | tcsr::TME | tcsr::CKS)) | tcsr::fixed);
        if (!running())
            base_ = 0; // a stopped timer holds TCNT at 0
        restart();
    } else if (low == 0xA8 && key == 0x5A) {
        // A stopped timer holds TCNT at 0: the write has no effect then.
        if (!running()) {
            trace_.log(sched_.now(), "wdt", "TCNT write ignored: TME = 0");
            return;
        }
        base_ = data;
        restart();
    } else if (low == 0xAA && key == 0xA5) {
        if (data == 0)
            rstcsr_ &= 0x7F;
    } else if (low == 0xAA && key == 0x5A) {
        // Keeps WRST, takes RSTOE from bit 6 and forces bits 5-0 to 1: 0xBF with data 0x40 becomes
        // 0xFF.
        rstcsr_ = static_cast<std::uint8_t>((rstcsr_ & 0x80) | (data & 0x40) | 0x3F);
    } else {
        trace_.log(sched_.now(), "wdt", "write ignored: wrong key");
    }
    update_interrupt();
}

void Watchdog::overflow()
{
    // The event has just fired, so its id is spent: with the flag still set, restart() or a
    // reset() made from on_reset would cancel it.
    scheduled_ = false;
    if (tcsr_ & tcsr::WT) {
        trace_.log(sched_.now(), "wdt", "overflow: watchdog reset");
        if (on_reset)
            on_reset();
        return;
    }
    // Interval timer mode: OVF, and the count goes on from 0.
    tcsr_ |= tcsr::OVF;
    trace_.log(sched_.now(), "wdt", "overflow: OVF set");
    base_ = 0;
    restart();
    update_interrupt();
}

} // namespace board
