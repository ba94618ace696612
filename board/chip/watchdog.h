// The watchdog timer: TCSR and TCNT at 0xFFFFA8/A9, RSTCSR at 0xFFFFAB.
// Writes are words: upper byte 0xA5 writes TCSR, 0x5A writes TCNT (at
// 0xFFFFA8), 0xA5/0x5A at 0xFFFFAA clear WRST / write RSTOE. Byte writes are
// ignored. An overflow in watchdog mode resets the chip.
#pragma once

#include "intc.h"
#include "registers.h"
#include "scheduler.h"

#include "cpu/bus.h"
#include "trace.h"

#include <cstdint>
#include <functional>

namespace board {

namespace tcsr {
constexpr std::uint8_t OVF = 0x80, WT = 0x40, TME = 0x20, fixed = 0x18, CKS = 0x07;
}

// TCSR 0xFFFFA8, TCNT A9, RSTCSR's write address AA, RSTCSR AB.
extern const RegisterTable watchdog_registers;

class Watchdog : public h8::Device {
public:
    // `vector`: WOVI, the interval timer's request line to `intc`.
    Watchdog(Scheduler& sched, Trace& trace, InterruptController& intc, unsigned vector)
        : sched_(sched), trace_(trace), intc_(intc), vector_(vector)
    {
    }

    // A power-on or watchdog reset; `by_watchdog` sets WRST.
    void reset(bool by_watchdog = false);
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;
    std::uint16_t read16(std::uint32_t addr) override;
    void write16(std::uint32_t addr, std::uint16_t value) override;

    std::uint8_t tcsr() const { return tcsr_; }
    // Interval timer mode requests WOVI while OVF is set.
    bool interrupt_pending() const { return (tcsr_ & tcsr::OVF) && !(tcsr_ & tcsr::WT); }
    std::uint8_t tcnt() const;
    static States divider(std::uint8_t cks);

    std::function<void()> on_reset; // overflow in watchdog mode

private:
    bool running() const { return tcsr_ & tcsr::TME; }
    void freeze();   // fold elapsed counts into base_
    void restart();  // start counting from base_ now, schedule the overflow
    void overflow();
    void update_interrupt() { intc_.set_request(vector_, interrupt_pending()); }

    Scheduler& sched_;
    Trace& trace_;
    InterruptController& intc_;
    unsigned vector_;
    std::uint8_t tcsr_ = tcsr::fixed;
    std::uint8_t base_ = 0;   // TCNT at start_
    States start_ = 0;
    std::uint8_t rstcsr_ = 0x3F;
    bool ovf_read_ = false;
    Scheduler::Id event_ = 0;
    bool scheduled_ = false;
};

} // namespace board
