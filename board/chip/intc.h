// The interrupt controller: ISCR, IER, ISR for IRQ0-IRQ5, IPRA/IPRB
// priorities, the request lines of the modules and the choice of the
// interrupt the CPU takes next.
//
// One path for every interrupt: a module is given its vector numbers when it
// is built and reports its request lines here (set_request/set_requests)
// whenever they change; the IRQ flags follow the IRQ pins (set_irq_pin) as
// ISCR says; NMI follows its pin's edge as SYSCR.NMIEG says (set_nmi_edge).
// When a change makes a request acceptable under the CPU's CCR, the
// controller asks the CPU to stop after the running instruction, so that
// the board takes it there (and the CPU itself stops when an instruction
// changes CCR.I or UI while a request is up).
//
// Acceptance (the two interrupt control modes of the chip, SYSCR.UE):
//   UE = 1: CCR.I = 1 masks everything but NMI.
//   UE = 0: I = 1 masks priority level 0; I = 1 and UI = 1 mask level 1 too.
// A level-1 request goes before any level-0 one; within a level the lower
// vector goes first. The CPU's exception entry sets I, and UI as well when
// UE = 0 (the controller sets the CPU's mode).
#pragma once

#include "registers.h"

#include "cpu/bus.h"
#include "trace.h"

#include <cstdint>
#include <functional>

namespace h8 {
class Cpu;
}

namespace board {

// Vector numbers (advanced mode, 4-byte entries).
namespace vec {
constexpr unsigned nmi = 7, irq0 = 12, wovi = 20, cmi = 21, itu0 = 24, dmac = 44, sci0 = 52,
                   sci1 = 56, adi = 60;
// ITU channel n: IMIA itu(n), IMIB itu(n) + 1, OVI itu(n) + 2.
constexpr unsigned itu(unsigned channel) { return itu0 + 4 * channel; }
} // namespace vec

// Register addresses (low byte of 0xFFFFxx) and reset values.
namespace intc_reg {
constexpr std::uint8_t ISCR = 0xF4, IER = 0xF5, ISR = 0xF6, IPRA = 0xF8, IPRB = 0xF9;
constexpr std::uint8_t iscr_reset = 0x00, ier_reset = 0x00, isr_reset = 0x00;
constexpr std::uint8_t ipra_reset = 0x00, iprb_reset = 0x00;
constexpr std::uint8_t irq_bits = 0x3F;      // IRQ5-0 in ISCR, IER, ISR; ISR bits 7-6 read 0
// Unconfirmed: the reserved bits of ISCR, IER (7-6), IPRB (4, 0) are
// taken as plain read/write bits.
} // namespace intc_reg

// ISCR 0xFFFFF4 ... IPRB 0xFFFFF9 (0xF7 is a hole).
extern const RegisterTable intc_registers;
constexpr std::uint32_t intc_base = 0xFFFFF4;

class InterruptController : public h8::Device {
public:
    explicit InterruptController(Trace& trace) : trace_(trace) {}

    // The CPU whose CCR decides acceptance and that is stopped when a
    // request becomes acceptable.
    void attach(h8::Cpu& cpu);
    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

    // A module's request line for `vector` (level: it stays until dropped).
    void set_request(unsigned vector, bool on)
    {
        std::uint64_t bit = std::uint64_t(1) << vector;
        set_requests(bit, on ? bit : 0);
    }
    // The request lines of the vectors in `mask` at once (bit n: vector n).
    void set_requests(std::uint64_t mask, std::uint64_t on)
    {
        std::uint64_t now = (requests_ & ~mask) | (on & mask);
        if (now == requests_)
            return;
        requests_ = now;
        changed();
    }
    bool requested(unsigned vector) const { return (requests() >> vector) & 1; }
    // Levels of the IRQ0-5 pins and of NMI.
    void set_irq_pin(unsigned irq, bool level);
    void set_nmi_pin(bool level);
    // From SYSCR: UE (true: CCR.I alone masks; UI is a user bit) and NMIEG
    // (true: NMI on the rising edge).
    void set_ue(bool ue);
    void set_nmi_edge(bool rising) { nmi_rising_ = rising; }

    // The vector the CPU takes now with this CCR, or -1. With `standby`
    // (SLEEP with SSBY set) only NMI and IRQ0-2 count.
    int select(std::uint8_t ccr, bool standby = false) const;
    // The CPU takes `vector`: clears what the chip clears on acceptance.
    void accept(unsigned vector);
    // True when no interrupt but NMI can be taken with this CCR, whatever
    // the modules request.
    bool all_masked(std::uint8_t ccr) const;

    // Priority level (0 or 1) of a vector per IPRA/IPRB.
    unsigned level(unsigned vector) const { return (level1_ >> vector) & 1; }

private:
    std::uint64_t requests() const;
    void update_levels();
    void set_irq_flag(unsigned irq);
    // Something that decides acceptance changed: tell the CPU.
    void changed();

    Trace& trace_;
    h8::Cpu* cpu_ = nullptr;
    bool ue_ = true, nmi_rising_ = false;
    std::uint8_t iscr_ = 0, ier_ = 0, isr_ = 0, ipra_ = 0, iprb_ = 0;
    std::uint8_t isr_read_ones_ = 0;
    std::uint8_t irq_pins_ = intc_reg::irq_bits;   // pulled up
    bool nmi_pin_ = true, nmi_pending_ = false;
    std::uint64_t requests_ = 0;   // module request lines, one bit per vector
    std::uint64_t level1_ = 0;     // vectors at priority level 1
};

} // namespace board
