// The 16-bit integrated timer unit, channels 0-4: the shared registers
// TSTR, TSNC, TMDR, TFCR, TOER, TOCR and per channel TCR, TIOR, TIER, TSR,
// TCNT, GRA, GRB (and BRA, BRB on channels 3 and 4).
//
// Modelled: counting on φ, φ/2, φ/4, φ/8 (a prescaler that runs from reset,
// so φ/n counts at the states that are multiples of n); counter clear on a
// GRA or GRB compare match; the compare-match output actions of TIOR (0, 1,
// toggle) on the channel's TIOCA/TIOCB pins (TOER gates channels 3 and 4);
// buffer operation of channels 3 and 4 (BR moves into GR at the compare
// match); PWM mode (TMDR.PWMn: TIOCA goes to 1 at the GRA match and to 0 at
// the GRB match, TIOR aside); the flags IMFA, IMFB, OVF with their
// interrupts IMIA, IMIB, OVI.
// A compare match happens when the counter leaves the value of GR (the
// count after N is the match of GR = N), so with clear on GRA the period is
// (GRA + 1) counts. Synchronous operation (TSNC.SYNCn): a TCNT write to one
// synchronised channel presets them all, and a compare-match clear of one
// clears those with CCLR = 11. TIOR toggle (IOx = 11) gives 1 output on
// channel 2, which has no toggle output. External clocks, input capture,
// phase counting and the complementary and reset-synchronized PWM modes are
// not modelled: their register bits are kept and the trace says once that
// the mode is not modelled.
#pragma once

#include "intc.h"
#include "registers.h"
#include "scheduler.h"

#include "cpu/bus.h"
#include "trace.h"

#include <array>
#include <cstdint>
#include <functional>

namespace board {

// Register addresses (low byte of 0xFFFFxx) and reset values.
namespace itu_reg {
constexpr std::uint8_t TSTR = 0x60, TSNC = 0x61, TMDR = 0x62, TFCR = 0x63, TOER = 0x90, TOCR = 0x91;
// First register (TCR) of each channel; then TIOR +1, TIER +2, TSR +3,
// TCNT +4, GRA +6, GRB +8, and on channels 3 and 4 BRA +10, BRB +12.
constexpr std::uint8_t channel_base[5] = {0x64, 0x6E, 0x78, 0x82, 0x92};
enum Offset { TCR = 0, TIOR = 1, TIER = 2, TSR = 3, TCNT = 4, GRA = 6, GRB = 8, BRA = 10, BRB = 12 };
// Bits that read 1 whatever is written (reserved), which are also the
// reset values of the 8-bit registers: TSTR, TSNC 0xE0; TMDR 0x80;
// TFCR 0xC0; TOER 0xC0 | 0x3F; TOCR 0xE0 | 0x0C | 0x13; TCR 0x80;
// TIOR 0x88; TIER 0xF8; TSR 0xF8.
constexpr std::uint8_t tstr_fixed = 0xE0, tsnc_fixed = 0xE0, tmdr_fixed = 0x80, tfcr_fixed = 0xC0,
                       toer_fixed = 0xC0, tocr_fixed = 0xEC, tcr_fixed = 0x80, tior_fixed = 0x88,
                       tier_fixed = 0xF8, tsr_fixed = 0xF8;
constexpr std::uint8_t toer_reset = 0xFF, tocr_reset = 0xFF;
constexpr std::uint16_t tcnt_reset = 0x0000, gr_reset = 0xFFFF, br_reset = 0xFFFF;
} // namespace itu_reg

namespace tsr {
constexpr std::uint8_t IMFA = 0x01, IMFB = 0x02, OVF = 0x04;
}

// TSTR 0xFFFF60 ... BRB4 0xFFFF9E, from the ITU's first address.
extern const RegisterTable itu_registers;
constexpr std::uint32_t itu_base = 0xFFFF60;

class Itu : public h8::Device {
public:
    // `first_vector`: IMIA0; channel n requests IMIA, IMIB, OVI at
    // first_vector + 4n, + 1, + 2.
    Itu(Scheduler& sched, Trace& trace, InterruptController& intc, unsigned first_vector);

    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;
    std::uint16_t read16(std::uint32_t addr) override;
    void write16(std::uint32_t addr, std::uint16_t value) override;

    // The counter of a channel now (no side effects).
    std::uint16_t tcnt(unsigned channel);

    // A compare-match output pin (TIOCA: which 0, TIOCB: which 1) is driven
    // by the ITU or given back, with its level, from state `when` on.
    std::function<void(unsigned channel, unsigned which, bool driven, bool level, States when)> on_pin;

private:
    struct Channel {
        std::uint8_t tcr, tior, tier, tsr, tsr_read = 0;
        std::uint16_t gra, grb, bra, brb;
        std::uint16_t cnt = 0;      // the count at time ref
        States ref = 0;
        bool out[2] = {false, false};
        bool driven[2] = {false, false};
        Scheduler::Id event = 0;
        States due = never;   // time of the scheduled event
        bool scheduled = false;
    };
    // Which register of which channel a low address byte names; false if none.
    bool locate(std::uint8_t low, unsigned& channel, unsigned& offset) const;
    std::uint16_t read_reg(unsigned ch, unsigned off, bool word_high, bool whole);
    std::uint16_t reg16(unsigned ch, unsigned off);
    void write_reg16(unsigned ch, unsigned off, std::uint16_t v);
    void write_reg8(unsigned ch, unsigned off, std::uint8_t v);
    void write_shared(std::uint8_t low, std::uint8_t v);

    States divisor(const Channel& c) const;
    bool counting(unsigned ch) const;
    std::uint16_t count_at(unsigned ch, States t) const;
    States next_event(unsigned ch) const;
    void catch_up(States t);              // the compare matches and overflows up to t
    void settle(unsigned ch, States t);   // catch_up, then count from t
    void fire(unsigned ch, States t);
    void clear_synchronized(unsigned from, States t);
    bool synchronized(unsigned ch) const { return (tsnc_ >> ch) & 1; }
    void reschedule(unsigned ch);
    void reschedule_all();
    void update_interrupts(unsigned ch);
    void update_pins(unsigned ch, States when);
    void not_modelled(unsigned kind, const char* what, unsigned ch);
    bool pwm(unsigned ch) const { return (tmdr_ >> ch) & 1; }
    States now() const { return sched_.now(); }

    Scheduler& sched_;
    Trace& trace_;
    InterruptController& intc_;
    unsigned first_vector_;
    std::uint8_t tstr_, tsnc_, tmdr_, tfcr_, toer_, tocr_;
    std::array<Channel, 5> ch_{};
    unsigned told_ = 0;   // kinds of unmodelled modes already traced
};

} // namespace board
