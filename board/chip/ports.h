// I/O ports 1-9, A and B: DDR and DR (and the pull-up registers P2PCR,
// P4PCR, P5PCR) with their reset values in mode 7, the external pin levels
// (pulled up, 1, unless set otherwise), and the outputs of other modules that
// take over a pin (the ITU's compare-match outputs).
//
// Reading DR gives DR for an output bit and the pin for an input bit;
// unused bits read 1. DDR registers are write-only and read as 0xFF
// (unconfirmed). Every change of an output pin's level is reported through
// on_output with the port's whole pin byte.
#pragma once

#include "intc.h"
#include "registers.h"
#include "scheduler.h"

#include "cpu/bus.h"
#include "trace.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace board {

// One port: its name, register addresses (low byte of 0xFFFFxx; 0 = none),
// the bits it has, and reset values.
struct PortInfo {
    const char* name;
    std::uint8_t ddr, dr, pcr;
    std::uint8_t bits;
    std::uint8_t ddr_reset, dr_reset, pcr_reset;
    bool input_only;
};

constexpr int port_count = 11;
// Indexes into port_table.
enum PortIndex { P1, P2, P3, P4, P5, P6, P7, P8, P9, PA, PB };
extern const PortInfo port_table[port_count];
// P1DDR 0xFFFFC0 ... P5PCR 0xFFFFDB (low address bytes as offsets from
// 0xFFFF00); 0xCC, 0xD5, 0xD7, 0xD9 are holes.
extern const RegisterTable port_registers;
constexpr std::uint32_t port_base = 0xFFFF00;

// A pin level as the command line gives it: "P4.0=0", "pa.7=1".
struct PinLevel {
    int port;
    unsigned bit;
    bool level;
};
// False with a message on a bad setting.
bool parse_pin_level(const std::string& text, PinLevel& pin, std::string& error);

class Ports : public h8::Device {
public:
    // The IRQ pins (IRQ0-3 on P8.0-3, IRQ4-5 on P9.4-5) go to `intc`.
    Ports(Scheduler& sched, Trace& trace, InterruptController& intc) : sched_(sched), trace_(trace), intc_(intc)
    {
        reset();
    }

    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

    // External level of an input pin (kept over resets).
    void set_input(int port, unsigned bit, bool level);
    // A module drives (or stops driving) a pin whatever DDR says, from
    // time `when` on.
    void drive(int port, unsigned bit, bool driven, bool level, States when);
    // The levels on the port's pins now.
    std::uint8_t pins(int port) const;

    void set_input(const PinLevel& pin) { set_input(pin.port, pin.bit, pin.level); }

    // An output pin changed: time, port name ("P4", "PA"), the pin byte.
    std::function<void(States, const char*, std::uint8_t)> on_output;
    // Waveforms: the port's pin levels and the pins that are outputs, after
    // every write to the port and every change of an input level.
    std::function<void(States, int port, std::uint8_t pins, std::uint8_t outputs)> on_pins;
    // The pins of a port the chip drives (DDR or another module).
    std::uint8_t output_pins(int port) const;
    // The pins whose input level was set from outside (set_input).
    std::uint8_t inputs_set(int port) const { return s_[port].set_outside; }

private:
    struct State {
        std::uint8_t ddr, dr, pcr;
        std::uint8_t input = 0xFF;            // external levels
        std::uint8_t driven = 0, level = 0;   // pins other modules drive
        std::uint8_t outputs = 0, shown = 0;  // pins that are outputs, and their levels last reported
        std::uint8_t set_outside = 0;         // inputs set by set_input
    };
    int port_of(std::uint8_t low, int& which) const;
    void changed(int port, States when);
    std::uint8_t irq_levels() const;
    void report_irq_pins();

    Scheduler& sched_;
    Trace& trace_;
    InterruptController& intc_;
    std::array<State, port_count> s_{};
    std::uint8_t irq_shown_ = 0x3F;
};

} // namespace board
