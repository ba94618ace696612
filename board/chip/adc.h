// The A/D converter: 10-bit successive approximation on AN0-AN7 against
// AVref, in single mode (one channel, ADST cleared at the end) or scan mode
// (the channels of group AN0-AN3 or AN4-AN7 from the first up to CH, over
// and over until ADST is cleared), with ADF and the ADI interrupt.
//
// Register table (addresses: low byte of 0xFFFFxx; sources: the hardware
// manual's A/D converter section and register appendix, as recalled, and the
// run-mode notes of the board's H8 reference):
//   0xE0/E1 ADDRAH/L  0x00/0x00  read-only; AN0 or AN4. Result bits 9-2 in
//   0xE2/E3 ADDRBH/L  0x00/0x00  the high byte, bits 1-0 in bits 7-6 of the
//   0xE4/E5 ADDRCH/L  0x00/0x00  low byte (bits 5-0 read 0). The low byte
//   0xE6/E7 ADDRDH/L  0x00/0x00  is read through a temporary register that
//                                a read of the high byte loads.
//   0xE8    ADCSR     0x00  ADF 7 (cleared by writing 0 after reading 1),
//                           ADIE 6, ADST 5, SCAN 4, CKS 3, CH2-0 2-0
//   0xE9    ADCR      0x7F  TRGE 7 (external trigger: kept, not modelled),
//                           bits 6-0 reserved, read 1
// Conversion time (manual's A/D conversion time table): CKS = 0 259 to 266
// states, CKS = 1 131 to 134, from the ADST write to ADF; the spread is the
// wait for the converter's clock (phi/8 or phi/4). The input is sampled at
// the end of the sampling window (tD + tSPL: 90 states after the clock edge
// with CKS = 0, 46 with CKS = 1). In scan mode each further channel starts
// on the converter's clock at once and takes the shortest time (259, 131).
// The code is the input rounded to the nearest step of AVref / 1024
// (quantisation error 1/2 LSB), 0 to 1023.
#pragma once

#include "intc.h"
#include "registers.h"
#include "scheduler.h"
#include "trace.h"

#include "cpu/bus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace board {

namespace adc_reg {
constexpr std::uint8_t ADDRA = 0xE0, ADDRB = 0xE2, ADDRC = 0xE4, ADDRD = 0xE6, ADCSR = 0xE8, ADCR = 0xE9;
constexpr std::uint8_t first = 0xE0, last = 0xE9;
constexpr std::uint8_t adcsr_reset = 0x00, adcr_reset = 0x7F, adcr_fixed = 0x7F;
} // namespace adc_reg

namespace adcsr {
constexpr std::uint8_t ADF = 0x80, ADIE = 0x40, ADST = 0x20, SCAN = 0x10, CKS = 0x08, CH = 0x07;
}

// ADDRAH 0xFFFFE0 ... ADCR 0xFFFFE9, with the sources of each fact.
extern const RegisterTable adc_registers;
constexpr std::uint32_t adc_base = 0xFFFFE0;

constexpr unsigned adc_channels = 8;
constexpr double default_avref = 5.0;

class AdConverter : public h8::Device {
public:
    // `vector`: ADI, the request line to `intc`.
    AdConverter(Scheduler& sched, Trace& trace, InterruptController& intc, unsigned vector)
        : sched_(sched), trace_(trace), intc_(intc), vector_(vector)
    {
    }

    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

    // The input of a channel, in volts, from time `from` on (0 V until set;
    // kept over resets).
    void set_input(unsigned channel, double volts, States from = 0);
    double input_at(unsigned channel, States t) const;
    void set_avref(double volts) { avref_ = volts; }
    double avref() const { return avref_; }
    // The 10-bit code of `volts` against `avref`.
    static unsigned code(double volts, double avref);
    // States from a start at `t` to the end of the first conversion.
    static States first_conversion_states(bool cks, States t);
    static States further_conversion_states(bool cks) { return cks ? 131 : 259; }

    bool interrupt_pending() const { return (adcsr_ & adcsr::ADF) && (adcsr_ & adcsr::ADIE); }

    std::uint16_t result(unsigned reg) const { return addr_[reg & 3]; }   // 10-bit code << 6

private:
    void start(States t);
    void stop();
    void schedule(States end);
    void finish();
    void update();
    unsigned group_first() const { return adcsr_ & 0x04; }

    Scheduler& sched_;
    Trace& trace_;
    InterruptController& intc_;
    unsigned vector_;
    double avref_ = default_avref;
    std::array<std::map<States, double>, adc_channels> inputs_{};
    std::array<std::uint16_t, 4> addr_{};
    std::uint8_t adcsr_ = adc_reg::adcsr_reset, adcr_ = adc_reg::adcr_reset;
    std::uint8_t temp_ = 0;
    bool adf_read_ = false;
    bool told_trigger_ = false;
    unsigned channel_ = 0;   // the channel being converted
    States end_ = 0;         // when its conversion ends
    Scheduler::Id event_ = 0;
    bool scheduled_ = false;
};

} // namespace board
