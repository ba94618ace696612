// The virtual board: CPU, bus, RAM, flash, SCI0/SCI1, watchdog and the boot
// ROM model on one simulated clock, and the host's end of SCI1's line.
#pragma once

#include "boot_rom.h"
#include "command_fault.h"
#include "cpu/cpu.h"
#include "faults.h"
#include "flash.h"
#include "host_line.h"
#include "memory.h"
#include "sci.h"
#include "watchdog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace board {

struct BoardConfig {
    double clock_hz = 16e6;
    double erase_ms = 100;             // simulated time of the boot ROM's erase
    States pulse_time = first_pulse_states; // pulse time a cell needs
    Faults faults;
};

// Why the chip starts again in boot mode.
enum class ResetCause { power_on, watchdog };

class Board {
public:
    Board(const BoardConfig& config, Trace& trace);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Power on (or again after a loss) into boot mode.
    void power_on();
    void power_off(const char* why);
    bool powered() const { return powered_; }
    // Reset of the chip with power kept (watchdog): back into the boot ROM.
    void reset_chip(ResetCause cause);

    // Bytes the host has written, sent at `baud`: they arrive one character
    // time apart on SCI1's receive line.
    void host_send(const std::uint8_t* bytes, std::size_t n, double baud);
    // The rate the host's end of the line is set to (for bytes to the host).
    void set_host_baud(double baud) { line_.set_host_baud(baud); }
    double host_baud() const { return line_.host_baud(); }
    // Bytes for the host, as the host's receiver reads them.
    std::function<void(std::uint8_t)> to_host;

    enum class Run { limit, idle };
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

    std::uint64_t skipped_states() const { return skipped_; }
    std::uint64_t host_bytes() const { return line_.host_bytes(); }
    // Host bytes sent that have not arrived yet.
    std::size_t host_backlog() const { return line_.backlog(); }
    // When the last host byte sent so far arrives.
    States host_line_busy_until() const { return line_.busy_until(); }
    Faults& faults() { return config_.faults; }

private:
    struct Snapshot {
        std::array<std::uint32_t, 8> er;
        std::uint32_t pc;
        std::uint8_t ccr;
        bool operator==(const Snapshot& o) const { return er == o.er && pc == o.pc && ccr == o.ccr; }
    };
    Snapshot snap() const;
    bool probe_spin(States horizon, States& pass);
    bool host_byte_arrives(std::uint8_t byte);
    void trace_instruction(std::uint32_t pc);
    // Takes the highest-priority interrupt requested, unless masked.
    bool service_interrupts();

    BoardConfig config_;
    Trace& trace_;
    h8::Bus bus_;
    Scheduler sched_;
    Ram ram_;
    IoSpace io_;
    Flash flash_;
    Sci sci0_, sci1_;
    Watchdog wdt_;
    BootRom boot_;
    h8::Cpu cpu_;
    HostLine line_;
    CommandFault command_fault_;

    bool powered_ = false;
    bool cpu_on_ = false;
    bool halt_reported_ = false;
    States spin_pass_ = 0;     // pass length of the polling loop the CPU is in, while idle
    std::uint64_t skipped_ = 0;
    unsigned probe_backoff_ = 0, probe_wait_ = 0;
};

} // namespace board
