// The 128 KiB on-chip flash and its control registers FLMCR, EBR1, EBR2.
// Programming: a write to a flash address while VPPE is set latches the byte;
// each P pulse adds its length in states to that cell; once a cell has had
// the pulse time it needs, its bits that are 0 in the latched byte become 0.
// Programming never turns a 0 bit into 1; only an erase does.
#pragma once

#include "registers.h"
#include "scheduler.h"

#include "cpu/bus.h"
#include "trace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace board {

namespace flmcr {
constexpr std::uint8_t VPP = 0x80, VPPE = 0x40, EV = 0x08, PV = 0x04, E = 0x02, P = 0x01;
}

constexpr std::uint32_t flash_size = 0x20000;
// Pulse lengths of the writer firmware: 6 states per wait-loop pass,
// 41, 81, 161, ... 1,281 passes.
constexpr States first_pulse_states = 246;
constexpr States longest_pulse_states = 7686;
// A pulse longer than this is recorded as misuse.
constexpr States too_long_pulse_states = 2 * longest_pulse_states;

// FLMCR 0xFFFF40, EBR1 0x42, EBR2 0x43 (0x41 is a hole).
extern const RegisterTable flash_registers;
constexpr std::uint32_t flash_registers_base = 0xFFFF40;

// Total pulse time that n pulses of the doubling series give.
States pulse_series_states(int n);

class Flash {
public:
    Flash(Scheduler& sched, Trace& trace);

    h8::Device& memory() { return memory_; }
    h8::Device& registers() { return registers_; }

    void reset(); // control registers only; the cells keep their contents
    void erase(); // every cell 0xFF, except bits stuck at 0
    bool blank() const;
    std::vector<std::uint8_t>& cells() { return cells_; }
    const std::vector<std::uint8_t>& cells() const { return cells_; }

    // Pulse time a cell needs before it takes the latched value.
    void set_default_pulse_time(States t) { default_need_ = t; }
    void set_cell_need(std::uint32_t addr, States t) { need_[addr] = t; }
    void set_cell_never(std::uint32_t addr) { need_[addr] = never; }
    void set_stuck_zero(std::uint32_t addr, int bit) { stuck_[addr] |= static_cast<std::uint8_t>(1u << bit); }

    std::uint8_t flmcr() const { return flmcr_; }
    int misuse_count() const { return misuse_; }
    int pulse_count() const { return pulses_; }
    std::uint64_t cells_programmed() const { return programmed_; }

    // Called when cells change behind the CPU's back (programming, erase),
    // so that cached code is dropped.
    std::function<void(std::uint32_t, std::uint32_t)> on_change;
    std::uint64_t writes = 0; // writes to the flash array (latches)

private:
    struct Memory : h8::Device {
        Flash& f;
        explicit Memory(Flash& flash) : f(flash) {}
        std::uint8_t read8(std::uint32_t addr) override;
        void write8(std::uint32_t addr, std::uint8_t value) override;
    };
    struct Registers : h8::Device {
        Flash& f;
        explicit Registers(Flash& flash) : f(flash) {}
        std::uint8_t read8(std::uint32_t addr) override;
        void write8(std::uint32_t addr, std::uint8_t value) override;
    };
    void write_flmcr(std::uint8_t value);
    void end_pulse();
    void misuse(const char* what);

    Scheduler& sched_;
    Trace& trace_;
    Memory memory_{*this};
    Registers registers_{*this};
    std::vector<std::uint8_t> cells_;
    std::map<std::uint32_t, States> need_;
    std::map<std::uint32_t, States> given_;
    std::map<std::uint32_t, std::uint8_t> stuck_;
    States default_need_ = first_pulse_states;

    std::uint8_t flmcr_ = flmcr::VPP, ebr1_ = 0, ebr2_ = 0;
    bool latched_ = false, verified_ = false;
    std::uint32_t latch_addr_ = 0;
    std::uint8_t latch_value_ = 0xFF;
    States pulse_start_ = 0;
    bool pulsing_ = false;
    int misuse_ = 0, pulses_ = 0;
    std::uint64_t programmed_ = 0;
};

} // namespace board
