/*
 * Runs an 8-bit counter without an event per tick: cnt_ is the count at time ref_, and later
 * counts are computed from the clock when needed. One scheduler event waits for the next compare
 * match, which clears the count, sets CMF and leads to a new event. Accesses that depend on the
 * count call settle first.
 */
#include "refresh_timer.h"

namespace board {

namespace {
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"RFSHCR", 0, 1, 0x02, 0xFD, false, "recalled (manual's refresh controller section): bit 1 reads 1"},
    {"RTMCSR", 1, 1, 0x07, 0xF8, false, "recalled: CMF 7 (clear by 0 after 1), CMIE 6, CKS2-0 5-3, 2-0 read 1"},
    {"RTCNT", 2, 1, 0x00, 0xFF, true, "recalled"},
    {"RTCOR", 3, 1, 0xFF, 0xFF, false, "recalled"},
};

// The count wraps at 256 and ticks fall on multiples of d. With cnt 0, RTCOR 3, ref 10 and d 8,
// four ticks are needed and the match comes at (1 + 4) * 8 = 40. A count of 5 with RTCOR 3 needs
// 255 ticks.
States next_match(std::uint8_t cnt, States ref, std::uint8_t rtcor, States d)
{
    States ticks = States((rtcor - cnt) & 0xFF) + 1;   // the tick that leaves RTCOR
    return (ref / d + ticks) * d;
}
} // namespace

const RegisterTable refresh_registers = table_of(registers);

States RefreshTimer::divider(unsigned cks)
{
    static const States table[8] = {0, 2, 8, 32, 128, 512, 2048, 4096};
    return table[cks & 7];
}

void RefreshTimer::reset()
{
    if (scheduled_)
        sched_.cancel(event_);
    scheduled_ = false;
    rfshcr_ = refresh_reg::rfshcr_reset;
    rtmcsr_ = refresh_reg::rtmcsr_reset;
    rtcor_ = refresh_reg::rtcor_reset;
    cnt_ = refresh_reg::rtcnt_reset;
    ref_ = sched_.now();
    cmf_read_ = false;
    update();
}

std::uint8_t RefreshTimer::rtcnt() const
{
    States d = div();
    States t = sched_.now();
    if (!d || t <= ref_)
        return cnt_;
    // Subtracting quotients counts the multiples of d passed: from 7 to 9 with d 8 is one tick,
    // though only two states went by.
    return static_cast<std::uint8_t>(cnt_ + (t / d - ref_ / d));
}

// Matches that fell due while the CPU finished an instruction come first.
void RefreshTimer::settle()
{
    States d = div();
    while (d && next_match(cnt_, ref_, rtcor_, d) <= sched_.now())
        match();
    // The count must be taken before ref_ moves, since rtcnt measures from ref_.
    cnt_ = rtcnt();
    ref_ = std::max(ref_, sched_.now());
}

void RefreshTimer::match()
{
    States d = div();
    // Uses the time the match was due rather than now, so late handling loses no ticks.
    ref_ = next_match(cnt_, ref_, rtcor_, d);
    cnt_ = 0;
    rtmcsr_ |= rtmcsr::CMF;
    update();
}

void RefreshTimer::reschedule()
{
    if (scheduled_)
        sched_.cancel(event_);
    scheduled_ = false;
    States d = div();
    if (!d)
        return;
    event_ = sched_.at(next_match(cnt_, ref_, rtcor_, d), [this] {
        // The event has already fired, so clearing this first keeps reschedule from cancelling it.
        scheduled_ = false;
        match();
        reschedule();
    });
    scheduled_ = true;
}

std::uint8_t RefreshTimer::read8(std::uint32_t addr)
{
    switch (static_cast<std::uint8_t>(addr)) {
    case refresh_reg::RFSHCR: return rfshcr_;
    case refresh_reg::RTMCSR:
        settle();
        if (rtmcsr_ & rtmcsr::CMF)
            cmf_read_ = true;
        return rtmcsr_;
    case refresh_reg::RTCNT: settle(); return cnt_;
    case refresh_reg::RTCOR: return rtcor_;
    default: return 0xFF;
    }
}

void RefreshTimer::write8(std::uint32_t addr, std::uint8_t v)
{
    // Time up to now must be counted with the old divider and RTCOR before the write changes them.
    settle();
    switch (static_cast<std::uint8_t>(addr)) {
    case refresh_reg::RFSHCR:
        rfshcr_ = static_cast<std::uint8_t>(v | refresh_reg::rfshcr_fixed);
        if ((rfshcr_ & 0xE4) && !told_refresh_) {
            told_refresh_ = true;
            trace_.log(sched_.now(), "refresh", "DRAM/PSRAM refresh is not modelled (RFSHCR kept)");
        }
        return;
    case refresh_reg::RTMCSR: {
        std::uint8_t cmf = rtmcsr_ & rtmcsr::CMF;
        // CMF clears only if it was read as 1 earlier and is now written as 0; writing 1 cannot
        // set it.
        if (cmf && cmf_read_ && !(v & rtmcsr::CMF)) {
            cmf = 0;
            cmf_read_ = false;
        }
        rtmcsr_ = static_cast<std::uint8_t>(cmf | (v & (rtmcsr::CMIE | rtmcsr::CKS)) | refresh_reg::rtmcsr_fixed);
        break;
    }
    case refresh_reg::RTCNT: cnt_ = v; break;
    case refresh_reg::RTCOR: rtcor_ = v; break;
    default: return;
    }
    reschedule();
    update();
}

void RefreshTimer::update()
{
    intc_.set_request(vector_, interrupt_pending());
}

} // namespace board
