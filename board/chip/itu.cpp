/*
 * Simulates five 16-bit timer channels without stepping each tick: a channel stores a count and
 * the time it was valid, and later counts are computed from these. Compare matches and overflows
 * are found by next_event and applied in time order by catch_up through fire, which updates flags,
 * outputs, buffers and interrupt lines. Register writes first settle the affected channels to the
 * present, then change state and reschedule, so old settings apply up to the write and new ones
 * after it. One scheduler event per channel makes matches happen on time even when no register is
 * accessed.
 */
#include "itu.h"

#include <algorithm>

namespace board {

namespace {
// One bit per unmodelled feature, combined in told_ so that each is logged once.
enum Kind : unsigned {
    external_clock = 1, input_capture = 2, phase_counting = 8, complementary = 32
};
constexpr unsigned channels = 5;
// From TCNT upwards a channel's registers are 16 bits wide; below it they are single bytes.
constexpr bool is_word(unsigned off) { return off >= itu_reg::TCNT; }

#define ITU_CHANNEL(n, at)                                                                                 \
    {"TCR" #n, at, 1, 0x80, 0x7F, false, "checked"}, {"TIOR" #n, at + 1, 1, 0x88, 0x77, false, "checked"},     \
        {"TIER" #n, at + 2, 1, 0xF8, 0x07, false, "checked"},                                               \
        {"TSR" #n, at + 3, 1, 0xF8, 0x07, false, "checked"},                                                \
        {"TCNT" #n, at + 4, 2, 0x0000, 0xFFFF, true, "checked"},                                            \
        {"GRA" #n, at + 6, 2, 0xFFFF, 0xFFFF, false, "checked"}, {"GRB" #n, at + 8, 2, 0xFFFF, 0xFFFF, false, "checked"}
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"TSTR", 0x00, 1, 0xE0, 0x1F, false, "checked"},
    {"TSNC", 0x01, 1, 0xE0, 0x1F, false, "checked"},
    {"TMDR", 0x02, 1, 0x80, 0x7F, false, "checked"},
    {"TFCR", 0x03, 1, 0xC0, 0x3F, false, "checked"},
    ITU_CHANNEL(0, 0x04),
    ITU_CHANNEL(1, 0x0E),
    ITU_CHANNEL(2, 0x18),
    ITU_CHANNEL(3, 0x22),
    {"BRA3", 0x2C, 2, 0xFFFF, 0xFFFF, false, "checked"},
    {"BRB3", 0x2E, 2, 0xFFFF, 0xFFFF, false, "checked"},
    {"TOER", 0x30, 1, 0xFF, 0x3F, false, "checked"},
    {"TOCR", 0x31, 1, 0xFF, 0x13, false, "checked"},
    ITU_CHANNEL(4, 0x32),
    {"BRA4", 0x3C, 2, 0xFFFF, 0xFFFF, false, "checked"},
    {"BRB4", 0x3E, 2, 0xFFFF, 0xFFFF, false, "checked"},
};
#undef ITU_CHANNEL
} // namespace

const RegisterTable itu_registers = table_of(registers);

Itu::Itu(Scheduler& sched, Trace& trace, InterruptController& intc, unsigned first_vector)
    : sched_(sched), trace_(trace), intc_(intc), first_vector_(first_vector)
{
    reset();
}

void Itu::reset()
{
    using namespace itu_reg;
    tstr_ = tstr_fixed;
    tsnc_ = tsnc_fixed;
    tmdr_ = tmdr_fixed;
    tfcr_ = tfcr_fixed;
    toer_ = toer_reset;
    tocr_ = tocr_reset;
    for (unsigned n = 0; n < ch_.size(); ++n) {
        Channel& c = ch_[n];
        // The event has to be cancelled before the channel is overwritten, since its handle is
        // lost with the old contents.
        if (c.scheduled)
            sched_.cancel(c.event);
        c = Channel{};
        c.tcr = tcr_fixed;
        c.tior = tior_fixed;
        c.tier = tier_fixed;
        c.tsr = tsr_fixed;
        c.cnt = tcnt_reset;
        c.gra = c.grb = gr_reset;
        c.bra = c.brb = br_reset;
        // With the flags cleared this also drops the channel's request lines in the interrupt
        // controller.
        update_interrupts(n);
    }
}

// Leaves channel and offset untouched when it returns false, which is how the shared registers are
// told apart. Channels 3 and 4 span 14 bytes because BRA and BRB follow GRB; the others span 10.
bool Itu::locate(std::uint8_t low, unsigned& channel, unsigned& offset) const
{
    for (unsigned n = 0; n < 5; ++n) {
        unsigned base = itu_reg::channel_base[n];
        unsigned size = n >= 3 ? 14 : 10;
        if (low >= base && low < base + size) {
            channel = n;
            offset = low - base;
            return true;
        }
    }
    return false;
}

// --- counting ---------------------------------------------------------------

States Itu::divisor(const Channel& c) const
{
    unsigned tpsc = c.tcr & 7;
    return tpsc < 4 ? States{1} << tpsc : 0;   // 4-7: external clocks, which never tick here
}

bool Itu::counting(unsigned ch) const
{
    return ((tstr_ >> ch) & 1) && divisor(ch_[ch]) != 0;
}

// Ticks fall on multiples of the divisor in global time, not at a distance from the start. With d
// = 8, cnt = 5 and ref = 13, time 17 gives 5 + (2 - 1) = 6 after just 4 states. The result holds
// only if no match or clear lies between ref and t, so callers run catch_up first.
std::uint16_t Itu::count_at(unsigned ch, States t) const
{
    const Channel& c = ch_[ch];
    if (!counting(ch) || t <= c.ref)
        return c.cnt;
    States d = divisor(c);
    return static_cast<std::uint16_t>(c.cnt + (t / d - c.ref / d));
}

// Time of the next compare match or overflow: the tick on which the
// counter leaves GRA, GRB or 0xFFFF.
States Itu::next_event(unsigned ch) const
{
    const Channel& c = ch_[ch];
    if (!counting(ch))
        return never;
    // A counter already at x leaves it on the next tick, hence the + 1; one just past x needs the
    // full 65,536 ticks.
    auto ticks_to_leave = [&](std::uint16_t x) { return States((x - c.cnt) & 0xFFFF) + 1; };
    States n = ticks_to_leave(0xFFFF);
    // A set bit 2 (bit 6 for GRB) makes the register an input capture, which has no compare match.
    if (!(c.tior & 0x04))
        n = std::min(n, ticks_to_leave(c.gra));
    if (!(c.tior & 0x40))
        n = std::min(n, ticks_to_leave(c.grb));
    States d = divisor(c);
    // With d = 8, ref = 13, cnt = 0 and GRA = 99, n is 100 and the event falls at (1 + 100) * 8 =
    // 808.
    return (c.ref / d + n) * d;
}

// All channels in time order: a synchronous clear of one reaches the others.
void Itu::catch_up(States t)
{
    // The search starts afresh after each fire, because that may have cleared other counters or
    // reloaded a GR. It ends because a fired channel's next event is at least one tick later. On a
    // tie the lowest channel goes first.
    while (true) {
        unsigned first = channels;
        States e = never;
        for (unsigned n = 0; n < channels; ++n)
            if (States x = next_event(n); x < e) {
                e = x;
                first = n;
            }
        if (first == channels || e > t)
            return;
        fire(first, e);
    }
}

// Moves the channel's reference point to t. Call it before changing the clock, start bit, count or
// compare values, or the new settings would be applied to time already passed.
void Itu::settle(unsigned ch, States t)
{
    catch_up(t);
    Channel& c = ch_[ch];
    // The count has to be taken before ref moves, since count_at measures from ref.
    c.cnt = count_at(ch, t);
    c.ref = std::max(c.ref, t);
}

void Itu::fire(unsigned ch, States t)
{
    Channel& c = ch_[ch];
    States d = divisor(c);
    // The count held just before the tick at t. With GRA = 99 and clear on match A the counter
    // stays at 99 for a whole tick and then becomes 0, a period of 100 ticks.
    std::uint16_t left = static_cast<std::uint16_t>(c.cnt + (t / d - c.ref / d) - 1);
    bool match_a = !(c.tior & 0x04) && left == c.gra;
    bool match_b = !(c.tior & 0x40) && left == c.grb;
    unsigned cclr = (c.tcr >> 5) & 3;
    bool cleared = (cclr == 1 && match_a) || (cclr == 2 && match_b);
    if (cleared && synchronized(ch))
        clear_synchronized(ch, t);
    // A clear by compare match at 0xFFFF is taken as no overflow (unconfirmed).
    bool overflow = left == 0xFFFF && !cleared;
    c.cnt = cleared ? 0 : static_cast<std::uint16_t>(left + 1);
    c.ref = t;
    c.tsr |= static_cast<std::uint8_t>((match_a ? tsr::IMFA : 0) | (match_b ? tsr::IMFB : 0) |
                                       (overflow ? tsr::OVF : 0));
    // Compare-match outputs: IOx1-0 = 01 gives 0, 10 gives 1, 11 toggles;
    // in PWM mode TIOCA is 1 from the GRA match and 0 from the GRB match.
    bool pins_changed = false;
    // When both matches fall on the same tick the PWM output keeps its level.
    if (pwm(ch) && match_a != match_b) {
        pins_changed = c.out[0] != match_a;
        c.out[0] = match_a;
    }
    for (unsigned w = 0; w < 2 && !pwm(ch); ++w) {
        if (!(w ? match_b : match_a))
            continue;
        unsigned action = (c.tior >> (w ? 4 : 0)) & 3;
        bool before = c.out[w];
        if (action == 1)
            c.out[w] = false;
        else if (action == 2)
            c.out[w] = true;
        else if (action == 3)
            c.out[w] = ch == 2 ? true : !c.out[w];   // channel 2 has no toggle: 1 output
        pins_changed |= before != c.out[w];
    }
    // Buffer operation (channels 3, 4): BR moves into GR at the match.
    if (ch >= 3) {
        // TFCR bits 0 and 1 enable the buffers of GRA3 and GRB3, bits 2 and 3 those of GRA4 and
        // GRB4. The load follows the comparison above, so the new value counts from the next match
        // on.
        unsigned shift = ch == 3 ? 0 : 2;
        if (match_a && ((tfcr_ >> shift) & 1))
            c.gra = c.bra;
        if (match_b && ((tfcr_ >> (shift + 1)) & 1))
            c.grb = c.brb;
    }
    if (pins_changed)
        update_pins(ch, t);
    update_interrupts(ch);
}

// Channels with CCLR = 11 among the synchronised ones are cleared with `from`.
void Itu::clear_synchronized(unsigned from, States t)
{
    for (unsigned n = 0; n < channels; ++n) {
        if (n == from || !synchronized(n) || ((ch_[n].tcr >> 5) & 3) != 3)
            continue;
        // This call cannot come back here: a channel with CCLR = 11 is not cleared by its own
        // matches, so fire finds nothing to pass on.
        if (next_event(n) == t)
            fire(n, t);   // its own match or overflow at the same count comes first
        ch_[n].cnt = 0;
        // Without moving ref, ticks from before the clear would be added to the zeroed count.
        ch_[n].ref = std::max(ch_[n].ref, t);
    }
}

// Brings the channel's scheduler event in line with next_event. An event already pending for the
// same time is kept, and a channel that is not counting gets none.
void Itu::reschedule(unsigned ch)
{
    Channel& c = ch_[ch];
    States t = next_event(ch);
    if (c.scheduled && sched_.pending(c.event)) {
        if (c.due == t)
            return;
        sched_.cancel(c.event);
    }
    c.scheduled = false;
    if (t == never)
        return;
    c.due = t;
    c.event = sched_.at(t, [this, ch] {
        // The event is used up once it runs, so it is marked as gone before reschedule looks at
        // it. All channels are rescheduled because catch_up may have fired or cleared others.
        ch_[ch].scheduled = false;
        catch_up(now());
        reschedule_all();
    });
    c.scheduled = true;
}

void Itu::reschedule_all()
{
    for (unsigned n = 0; n < channels; ++n)
        reschedule(n);
}

void Itu::update_interrupts(unsigned ch)
{
    const Channel& c = ch_[ch];
    // The result is 64 bits wide because vectors pass 31: with a first vector of 24, channel 2
    // uses bits 32-34.
    std::uint64_t on = c.tsr & c.tier & (tsr::IMFA | tsr::IMFB | tsr::OVF);   // IMIA, IMIB, OVI in bits 0-2
    unsigned v = first_vector_ + 4 * ch;
    intc_.set_requests(std::uint64_t(7) << v, on << v);
}

// Reports both pins through on_pin even if nothing changed. In PWM mode TIOCA alone is driven;
// otherwise a pin is driven when its IO field is 1 to 3. Channels 3 and 4 also need their TOER
// enable bit.
void Itu::update_pins(unsigned ch, States when)
{
    Channel& c = ch_[ch];
    for (unsigned w = 0; w < 2; ++w) {
        unsigned io = (c.tior >> (w ? 4 : 0)) & 7;
        bool driven = pwm(ch) ? w == 0 : io >= 1 && io <= 3;
        if (ch == 3)
            driven = driven && ((toer_ >> (w ? 3 : 0)) & 1);   // EB3, EA3
        else if (ch == 4)
            driven = driven && ((toer_ >> (w ? 2 : 1)) & 1);   // EB4, EA4
        c.driven[w] = driven;
        if (on_pin)
            on_pin(ch, w, driven, c.out[w], when);
    }
}

// Logs once per kind, not per channel, and reset does not make it log again.
void Itu::not_modelled(unsigned kind, const char* what, unsigned ch)
{
    if (told_ & kind)
        return;
    told_ |= kind;
    trace_.log(now(), "itu", "channel %u: %s is not modelled (register values kept)", ch, what);
}

std::uint16_t Itu::tcnt(unsigned channel)
{
    // Past matches are applied first, so a clear on the way shows in the count. Nothing is
    // rescheduled: an event whose match was handled here finds it done when it runs, and then sets
    // the next one.
    catch_up(now());
    return count_at(channel, now());
}

// --- register access ----------------------------------------------------------

std::uint16_t Itu::reg16(unsigned ch, unsigned off)
{
    Channel& c = ch_[ch];
    // Both byte addresses of a register select the same word. GRA and GRB need catch_up because a
    // match may load them from BRA and BRB, while counting never changes the buffers themselves.
    switch (off & ~1u) {
    case itu_reg::TCNT: return tcnt(ch);
    case itu_reg::GRA: catch_up(now()); return c.gra;
    case itu_reg::GRB: catch_up(now()); return c.grb;
    case itu_reg::BRA: return c.bra;
    default: return c.brb;
    }
}

std::uint8_t Itu::read8(std::uint32_t addr)
{
    using namespace itu_reg;
    std::uint8_t low = static_cast<std::uint8_t>(addr);
    switch (low) {
    case TSTR: return tstr_;
    case TSNC: return tsnc_;
    case TMDR: return tmdr_;
    case TFCR: return tfcr_;
    case TOER: return toer_;
    case TOCR: return tocr_;
    default: break;
    }
    unsigned ch = 0, off = 0;
    if (!locate(low, ch, off))
        return 0xFF;
    Channel& c = ch_[ch];
    if (is_word(off)) {
        std::uint16_t v = reg16(ch, off);
        return static_cast<std::uint8_t>(off & 1 ? v : v >> 8);
    }
    switch (off) {
    case TCR: return c.tcr;
    case TIOR: return c.tior;
    case TIER: return c.tier;
    default:
        catch_up(now());
        // Remembers which flags were seen as 1; a later write of 0 clears those and no others.
        c.tsr_read |= c.tsr;
        return c.tsr;
    }
}

std::uint16_t Itu::read16(std::uint32_t addr)
{
    unsigned ch = 0, off = 0;
    // A word access takes both halves from one count, whereas two byte reads can straddle a tick.
    if (locate(static_cast<std::uint8_t>(addr), ch, off) && is_word(off))
        return reg16(ch, off);
    return static_cast<std::uint16_t>(read8(addr) << 8 | read8(addr + 1));
}

void Itu::write16(std::uint32_t addr, std::uint16_t v)
{
    unsigned ch = 0, off = 0;
    if (locate(static_cast<std::uint8_t>(addr), ch, off) && is_word(off)) {
        write_reg16(ch, off, v);
        return;
    }
    write8(addr, static_cast<std::uint8_t>(v >> 8));
    write8(addr + 1, static_cast<std::uint8_t>(v));
}

void Itu::write8(std::uint32_t addr, std::uint8_t v)
{
    std::uint8_t low = static_cast<std::uint8_t>(addr);
    unsigned ch = 0, off = 0;
    if (!locate(low, ch, off)) {
        write_shared(low, v);
        return;
    }
    if (!is_word(off)) {
        write_reg8(ch, off, v);
        return;
    }
    // A byte of a 16-bit register: the other byte stays.
    std::uint16_t old = reg16(ch, off);
    std::uint16_t word = off & 1 ? static_cast<std::uint16_t>((old & 0xFF00) | v)
                                 : static_cast<std::uint16_t>((old & 0x00FF) | v << 8);
    write_reg16(ch, off, word);
}

void Itu::write_reg16(unsigned ch, unsigned off, std::uint16_t v)
{
    Channel& c = ch_[ch];
    settle(ch, now());
    switch (off & ~1u) {
    case itu_reg::TCNT:
        // A preset of one synchronised counter presets them all.
        for (unsigned n = 0; n < channels; ++n)
            if (n == ch || (synchronized(ch) && synchronized(n))) {
                // Each preset channel needs its own settle, or the ticks since its old ref would
                // be added on top of v.
                settle(n, now());
                ch_[n].cnt = v;
            }
        break;
    case itu_reg::GRA: c.gra = v; break;
    case itu_reg::GRB: c.grb = v; break;
    case itu_reg::BRA: c.bra = v; break;
    default: c.brb = v; break;
    }
    reschedule_all();
}

void Itu::write_reg8(unsigned ch, unsigned off, std::uint8_t v)
{
    using namespace itu_reg;
    Channel& c = ch_[ch];
    // Settling comes first so that a new TCR divisor applies from now on, and so that a flag due
    // before this write is already set when TSR is cleared.
    settle(ch, now());
    switch (off) {
    case TCR:
        c.tcr = static_cast<std::uint8_t>(v | tcr_fixed);
        if ((c.tcr & 7) >= 4)
            not_modelled(external_clock, "counting on an external clock (TCLKA-D)", ch);
        break;
    case TIOR:
        c.tior = static_cast<std::uint8_t>(v | tior_fixed);
        if (c.tior & 0x44)
            not_modelled(input_capture, "input capture", ch);
        update_pins(ch, now());
        break;
    case TIER:
        c.tier = static_cast<std::uint8_t>(v | tier_fixed);
        break;
    default: {   // TSR: a flag goes by writing 0 after it was read as 1
        // With IMFA and IMFB both read as 1, writing 0xFE clears IMFA only; IMFB stays set and can
        // still be cleared by a later write without another read.
        std::uint8_t clear = static_cast<std::uint8_t>(c.tsr_read & ~v & 0x07);
        c.tsr &= static_cast<std::uint8_t>(~clear);
        c.tsr_read &= static_cast<std::uint8_t>(~clear);
        break;
    }
    }
    // TIER and TSR both decide the request lines, so an enable raises a request for a flag that is
    // already set.
    update_interrupts(ch);
    reschedule_all();
}

void Itu::write_shared(std::uint8_t low, std::uint8_t v)
{
    using namespace itu_reg;
    States t = now();
    // TSTR starts and stops counters, so all channels are brought to t first: a stopped one keeps
    // its count, and a started one does not count the time it stood still.
    for (unsigned n = 0; n < 5; ++n)
        settle(n, t);
    switch (low) {
    case TSTR: tstr_ = static_cast<std::uint8_t>(v | tstr_fixed); break;
    case TSNC: tsnc_ = static_cast<std::uint8_t>(v | tsnc_fixed); break;
    case TMDR:
        tmdr_ = static_cast<std::uint8_t>(v | tmdr_fixed);
        // PWM mode changes which pins are driven, so the outputs are reported again at once and
        // not at the next match.
        for (unsigned n = 0; n < 5; ++n)
            update_pins(n, t);
        if (tmdr_ & 0x40)
            not_modelled(phase_counting, "phase counting mode", 2);
        break;
    case TFCR:
        tfcr_ = static_cast<std::uint8_t>(v | tfcr_fixed);
        if (tfcr_ & 0x30)
            not_modelled(complementary, "complementary or reset-synchronized PWM mode", 3);
        break;
    case TOER:
        toer_ = static_cast<std::uint8_t>(v | toer_fixed);
        update_pins(3, t);
        update_pins(4, t);
        break;
    case TOCR: tocr_ = static_cast<std::uint8_t>(v | tocr_fixed); break;
    default: return;
    }
    for (unsigned n = 0; n < 5; ++n)
        reschedule(n);
}

} // namespace board
