/*
 * Models the converter as register accesses plus one scheduled event per conversion. Setting ADST
 * through write8 leads to start and schedule; when the event fires, finish works out the code,
 * stores it and either ends the run or schedules the next channel. Voltages are kept as timed
 * changes per channel, so finish can look up the value at the sampling moment although it runs
 * later. Whatever changes ADF or ADIE must be followed by update, which passes the interrupt level
 * on.
 */
#include "adc.h"

#include <cmath>

namespace board {

namespace {
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"ADDRAH", 0, 1, 0x00, 0xFF, false, "recalled (manual's A/D section): result bits 9-2, read-only"},
    {"ADDRAL", 1, 1, 0x00, 0xFF, false, "recalled: result bits 1-0 in 7-6, 5-0 read 0; through TEMP"},
    {"ADDRBH", 2, 1, 0x00, 0xFF, false, "recalled"},
    {"ADDRBL", 3, 1, 0x00, 0xFF, false, "recalled"},
    {"ADDRCH", 4, 1, 0x00, 0xFF, false, "recalled"},
    {"ADDRCL", 5, 1, 0x00, 0xFF, false, "recalled"},
    {"ADDRDH", 6, 1, 0x00, 0xFF, false, "recalled"},
    {"ADDRDL", 7, 1, 0x00, 0xFF, false, "recalled"},
    {"ADCSR", 8, 1, 0x00, 0xFF, false, "recalled: ADF 7 (clear by 0 after 1), ADIE, ADST, SCAN, CKS, CH2-0"},
    {"ADCR", 9, 1, 0x7F, 0x80, false, "recalled: TRGE 7, bits 6-0 read 1"},
};
// From the end of the sampling window to the end of the conversion.
constexpr States after_sampling(bool cks) { return cks ? 131 - 46 : 259 - 90; }
} // namespace

const RegisterTable adc_registers = table_of(registers);

void AdConverter::reset()
{
    // The pending event is cancelled first, or it would store a result into the freshly reset
    // registers.
    stop();
    addr_ = {};
    adcsr_ = adc_reg::adcsr_reset;
    adcr_ = adc_reg::adcr_reset;
    temp_ = 0;
    adf_read_ = false;
    update();
}

unsigned AdConverter::code(double volts, double avref)
{
    // At a 5 V reference, 1.25 V gives 256; 5 V gives 1024 and is capped at 1023. The negated test
    // below also sends NaN to 0.
    double steps = std::floor(volts / avref * 1024.0 + 0.5);
    if (!(steps > 0))
        return 0;
    return steps >= 1023 ? 1023u : static_cast<unsigned>(steps);
}

States AdConverter::first_conversion_states(bool cks, States t)
{
    States clock = cks ? 4 : 8;
    // The outer modulo makes the wait 0 on a clock edge. With `cks` set and t = 10 the wait is 2,
    // for 133 states in total.
    States wait = (clock - t % clock) % clock;
    return wait + further_conversion_states(cks);
}

void AdConverter::set_input(unsigned channel, double volts, States from)
{
    if (channel < adc_channels)
        inputs_[channel][from] = volts;
}

double AdConverter::input_at(unsigned channel, States t) const
{
    const auto& in = inputs_[channel];
    // upper_bound finds the first change after `t`, so the entry before it is in force; a change
    // at exactly `t` already counts.
    auto it = in.upper_bound(t);
    if (it == in.begin())
        return 0.0;
    return std::prev(it)->second;
}

std::uint8_t AdConverter::read8(std::uint32_t addr)
{
    std::uint8_t low = static_cast<std::uint8_t>(addr);
    if (low == adc_reg::ADCSR) {
        // Only a read that sees ADF set arms the clearing in write8.
        if (adcsr_ & adcsr::ADF)
            adf_read_ = true;
        return adcsr_;
    }
    if (low == adc_reg::ADCR)
        return adcr_;
    if (low < adc_reg::first || low > adc_reg::last)
        return 0xFF;
    // Two addresses share a result: 0xE5 gives index 2. A low byte comes from `temp_`, whichever
    // high byte was read last.
    std::uint16_t v = addr_[(low - adc_reg::first) / 2];
    if (low & 1)
        return temp_;
    temp_ = static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>(v >> 8);
}

void AdConverter::write8(std::uint32_t addr, std::uint8_t v)
{
    std::uint8_t low = static_cast<std::uint8_t>(addr);
    if (low == adc_reg::ADCR) {
        adcr_ = static_cast<std::uint8_t>(v | adc_reg::adcr_fixed);
        if ((adcr_ & 0x80) && !told_trigger_) {
            told_trigger_ = true;
            trace_.log(sched_.now(), "a/d", "external trigger (ADTRG) is not modelled (TRGE kept)");
        }
        return;
    }
    if (low != adc_reg::ADCSR)
        return;   // ADDRA-D are read-only
    bool was_running = adcsr_ & adcsr::ADST;
    std::uint8_t adf = adcsr_ & adcsr::ADF;
    if (adf && adf_read_ && !(v & adcsr::ADF)) {
        adf = 0;
        adf_read_ = false;
    }
    // ADF comes from the old state alone, so software can't set it by writing 1.
    adcsr_ = static_cast<std::uint8_t>(adf | (v & ~adcsr::ADF));
    if (!(adcsr_ & adcsr::ADST))
        stop();
    else if (!was_running)
        start(sched_.now());
    update();
}

void AdConverter::start(States t)
{
    channel_ = (adcsr_ & adcsr::SCAN) ? group_first() : adcsr_ & adcsr::CH;
    trace_.log(t, "a/d", "%s conversion of AN%u started", (adcsr_ & adcsr::SCAN) ? "scan" : "single", channel_);
    schedule(t + first_conversion_states(adcsr_ & adcsr::CKS, t));
}

void AdConverter::stop()
{
    if (scheduled_)
        sched_.cancel(event_);
    scheduled_ = false;
}

void AdConverter::schedule(States end)
{
    end_ = end;
    event_ = sched_.at(end, [this] {
        // Cleared before finish, which may schedule the next conversion; clearing it afterwards
        // would hide that event from stop.
        scheduled_ = false;
        finish();
    });
    scheduled_ = true;
}

void AdConverter::finish()
{
    bool cks = adcsr_ & adcsr::CKS;
    // Counting back from `end_` gives the sampling time: with CKS clear, 259 - 169 is 90 states
    // after the clock edge.
    double volts = input_at(channel_, end_ - after_sampling(cks));
    unsigned c = code(volts, avref_);
    // AN5 shares index 1 with AN1. Code 256 is stored as 0x4000.
    addr_[channel_ & 3] = static_cast<std::uint16_t>(c << 6);
    trace_.log(end_, "a/d", "AN%u %.4g V: 0x%03x", channel_, volts, c);
    if (!(adcsr_ & adcsr::SCAN)) {
        adcsr_ = static_cast<std::uint8_t>((adcsr_ | adcsr::ADF) & ~adcsr::ADST);
        update();
        return;
    }
    // Scan mode: ADF once the last channel of the group is done; on from the first.
    unsigned last = group_first() | (adcsr_ & 0x03);
    // CH = 6 makes `last` 6, so AN4 to AN6 are scanned. Using >= also wraps when CH was lowered
    // below the current channel mid-scan.
    if (channel_ >= last) {
        adcsr_ |= adcsr::ADF;
        channel_ = group_first();
    } else {
        ++channel_;
    }
    // Timed from `end_` and not from the current time, so a late callback doesn't stretch the
    // scan.
    schedule(end_ + further_conversion_states(cks));
    update();
}

void AdConverter::update()
{
    intc_.set_request(vector_, interrupt_pending());
}

} // namespace board
