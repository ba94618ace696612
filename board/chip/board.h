// The virtual board: CPU, bus, RAM, flash, SCI0/SCI1, watchdog and the boot
// ROM model on one simulated clock, and the host's end of SCI1's line.
#pragma once

#include "adc.h"
#include "boot_rom.h"
#include "chip_map.h"
#include "command_fault.h"
#include "cpu/cpu.h"
#include "faults.h"
#include "flash.h"
#include "insn_trace.h"
#include "intc.h"
#include "itu.h"
#include "kept_registers.h"
#include "pin_change.h"
#include "refresh_timer.h"
#include "serial_endpoint.h"
#include "memory.h"
#include "ports.h"
#include "sci.h"
#include "system_control.h"
#include "unmodelled.h"
#include "watchdog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace board {

struct BoardConfig {
    double clock_hz = 16e6;
    double erase_ms = 100;             // simulated time of the boot ROM's erase
    States pulse_time = first_pulse_states; // pulse time a cell needs
    Faults faults;
    // Run mode: how a run ends besides a signal.
    bool exit_on_sleep = false;   // a SLEEP nothing can wake ends it with R0L as status
    bool strict = false;          // an access to unmapped space ends it (status 4)
    States time_limit = never;    // simulated time from the reset into run mode to its end (status 3)
};

// Why the chip starts again (in the mode set with set_mode()).
enum class ResetCause { power_on, watchdog, reset_pin };

// The chip's mode after a reset: the serial boot mode (the boot ROM model
// takes over) or single-chip advanced mode 7 (the program in flash runs from
// the reset vector).
enum class ChipMode { boot, run };

// At power-on every byte of the on-chip RAM holds this value (power-on
// leaves RAM undefined on the chip; a reset with power kept leaves it alone).
constexpr std::uint8_t ram_fill_pattern = 0xA5;
// The watchdog's internal reset lasts this long before the chip starts again.
constexpr States watchdog_reset_states = 518;
// Oscillator settling time after software standby, by SYSCR.STS2-0.
States standby_settling_states(std::uint8_t syscr);

// Exit statuses of a run that ended by itself.
constexpr int status_time_limit = 3, status_fault = 4;

class Board {
public:
    Board(const BoardConfig& config, Trace& trace);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Power on (or again after a loss) into boot mode.
    void power_on();
    void power_off(const char* why);
    bool powered() const { return powered_; }
    // Reset of the chip with power kept (watchdog, reset pin): back into the
    // boot ROM, or to the reset vector in run mode.
    void reset_chip(ResetCause cause);
    // The reset pin held: the chip stops in reset until release_reset(),
    // which starts it in the mode set (a reset by the pin). Without power
    // nothing changes: the next power-on starts the chip.
    void hold_reset(const char* why);
    void release_reset() { reset_chip(ResetCause::reset_pin); }
    bool reset_held() const { return reset_held_; }

    // The far ends of SCI1's line (the host) and of SCI0's (--link0).
    SerialEndpoint& sci1_end() { return end1_; }
    SerialEndpoint& sci0_end() { return end0_; }

    // The mode the next reset starts (a reset into boot mode by default).
    void set_mode(ChipMode mode) { mode_ = mode; }
    ChipMode mode() const { return mode_; }

    // `ended`: the run is over (run mode only: see end_status()).
    // `stopped`: the CPU is at a breakpoint (Cpu::at_breakpoint()).
    enum class Run { limit, idle, ended, stopped };
    // Runs CPU and events until simulated time `limit`; returns `idle` early
    // when nothing can happen before new input arrives (the CPU only polls a
    // status register, or only the boot ROM waits, and no event is due).
    Run run(States limit);
    // While idle: move time to `t` (in whole passes of the CPU's polling loop).
    void idle_advance(States t);

    States now() const { return bus_.now(); }
    double clock_hz() const { return config_.clock_hz; }
    Flash& flash() { return flash_; }
    Ram& ram() { return ram_; }
    Sci& sci1() { return sci1_; }
    Watchdog& watchdog() { return wdt_; }
    BootRom& boot_rom() { return boot_; }
    h8::Bus& bus() { return bus_; }
    h8::Cpu& cpu() { return cpu_; }
    Scheduler& scheduler() { return sched_; }
    bool program_running() const { return cpu_on_; }
    // Starts the CPU at `pc` as the boot ROM does (tests that skip the boot phase).
    void start_program(std::uint32_t pc);

    // Once the run has ended by itself: h8board's exit status (R0L after an
    // unwakeable SLEEP, 3 at the time limit, 4 after a fault of the program)
    // and a message for the user (empty after a SLEEP); -1 before.
    int end_status() const { return end_status_; }
    const std::string& end_message() const { return end_message_; }

    // Writes what is still held back for the trace (the last instruction).
    void flush_trace() { insn_trace_.flush(cpu_); }

    // Run mode with --time-limit: the simulated time at which the run ends.
    bool time_limited() const { return mode_ == ChipMode::run && time_limit_at_ != never; }
    States time_limit() const { return time_limit_at_; }

    InterruptController& intc() { return intc_; }
    SystemControl& system() { return system_; }
    const ChipMap& chip_map() const { return map_; }
    Itu& itu() { return itu_; }
    Ports& ports() { return ports_; }
    Sci& sci0() { return sci0_; }
    AdConverter& adc() { return adc_; }
    RefreshTimer& refresh_timer() { return refresh_; }
    // Input pins that change at given times (in time order; kept over
    // resets and power cycles, as a button is).
    void add_pin_changes(const std::vector<PinChange>& changes);

    std::uint64_t skipped_states() const { return skipped_; }
    Faults& faults() { return config_.faults; }
    // Waveforms: every reset of the chip and power loss (interrupts taken
    // are over then).
    std::function<void()> on_chip_reset;
    // Names code addresses in the instruction trace, the unmapped-access
    // lines and the fault messages (kept by the caller).
    void set_symbols(const Symbols* symbols)
    {
        symbols_ = symbols;
        insn_trace_.symbols = symbols;
    }

private:
    struct Snapshot {
        std::array<std::uint32_t, 8> er;
        std::uint32_t pc;
        std::uint8_t ccr;
        bool operator==(const Snapshot& o) const { return er == o.er && pc == o.pc && ccr == o.ccr; }
    };
    Snapshot snap() const;
    Run run_slice(States limit);
    bool probe_spin(States horizon, States& pass);
    bool host_byte_arrives(std::uint8_t byte);
    void trace_instruction(std::uint32_t pc);
    // Takes the interrupt the controller chooses, if any.
    bool service_interrupts();
    // Every address range and its module (chip_layout.cpp).
    void map_chip();
    // The links of the modules a user program meets (run_mode.cpp).
    void connect_run_mode_modules();
    void reset_run_mode_modules();
    bool in_standby() const;   // asleep with SYSCR.SSBY set
    bool can_wake() const;     // a sleeping CPU can still be woken
    bool sci_sending() const;  // a character is in a transmitter or waits in TDR
    // Run mode (run_mode.cpp).
    void reset_into_run_mode();
    void end_run(int status, const std::string& message);
    bool run_mode_checks(States& limit);   // false once the run has ended
    // `what`: the unmodelled register there; empty for unmapped space.
    void unmapped_access(std::uint32_t addr, bool write, const std::string& what = {});
    // The chip's modules and CPU in their reset state.
    void enter_reset(bool by_watchdog);
    void leave_reset();   // the reset exception (run mode) or the boot ROM
    void apply_pin(const PinChange& c);
    void arm_pins();      // the next pin change on the scheduler
    bool standby_settled();   // a wake from software standby has waited out its time

    BoardConfig config_;
    Trace& trace_;
    h8::Bus bus_;
    Scheduler sched_;
    Ram ram_;
    ChipMap map_;
    Flash flash_;
    InterruptController intc_;
    SystemControl system_;
    Sci sci0_, sci1_;
    Watchdog wdt_;
    BootRom boot_;
    Itu itu_;
    Ports ports_;
    UnmodelledModules unmodelled_;
    AdConverter adc_;
    RefreshTimer refresh_;
    KeptRegisters kept_;
    h8::Cpu cpu_;
    InstructionTrace insn_trace_{trace_};
    SerialEndpoint end1_;
    CommandFault command_fault_;
    Faults no_faults_;   // SCI0's line has none
    SerialEndpoint end0_;
    const Symbols* symbols_ = nullptr;

    bool powered_ = false;
    std::vector<PinChange> pin_changes_;
    std::size_t next_pin_ = 0;          // the first change not applied yet
    Scheduler::Id pin_event_ = 0;
    bool pin_armed_ = false;
    States settle_until_ = never;       // a wake from software standby waits until then
    unsigned resets_ = 0;               // resets entered, so that a late end of one is ignored
    bool reset_held_ = false;
    bool cpu_on_ = false;
    bool halt_reported_ = false;
    ChipMode mode_ = ChipMode::boot;
    int end_status_ = -1;
    States time_limit_at_ = never;   // when the run ends by the time limit
    std::string end_message_;
    std::uint64_t unmapped_logged_ = 0;
    States spin_pass_ = 0;     // pass length of the polling loop the CPU is in, while idle
    std::uint64_t skipped_ = 0;
    unsigned probe_backoff_ = 0, probe_wait_ = 0;
    States chunk_ = 128;       // length of the next CPU chunk
};

} // namespace board
