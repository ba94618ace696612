#include "board.h"

#include "cpu/disasm.h"

#include <algorithm>

namespace board {

namespace {
// CPU run between checks for polling: short while the program touches I/O
// registers, doubling up to the longest while it only computes (interrupts
// do not wait for a chunk's end: the CPU stops for them).
constexpr States chunk_states = 128, longest_chunk_states = 8192;
constexpr int probe_instructions = 64;     // longest polling loop recognised
constexpr States probe_margin = 256;       // no probe this close to an event
constexpr unsigned max_probe_backoff = 64; // chunks without a probe after failures
} // namespace

Board::Board(const BoardConfig& config, Trace& trace)
    : config_(config), trace_(trace), bus_(20), ram_(), map_(bus_, io_start, 0xFFFFFF), flash_(sched_, trace),
      intc_(trace), system_(intc_), sci0_(sched_, trace, "sci0", 0xB0, config.clock_hz, intc_, vec::sci0),
      sci1_(sched_, trace, "sci1", 0xB8, config.clock_hz, intc_, vec::sci1), wdt_(sched_, trace, intc_, vec::wovi),
      boot_(sched_, trace, sci1_, ram_, flash_), itu_(sched_, trace, intc_, vec::itu0),
      ports_(sched_, trace, intc_), unmodelled_(sched_, trace), adc_(sched_, trace, intc_, vec::adi),
      refresh_(sched_, trace, intc_, vec::cmi), kept_(sched_, trace), cpu_(bus_),
      end1_(sched_, trace, config_.faults, config.clock_hz, sci1_, "the host"),
      command_fault_(config.faults.power_at_command), end0_(sched_, trace, no_faults_, config.clock_hz, sci0_, "SCI0's line")
{
    sched_.set_clock([this] { return bus_.now(); });
    intc_.attach(cpu_);
    map_chip();
    connect_run_mode_modules();

    flash_.on_change = [this](std::uint32_t first, std::uint32_t last) { bus_.invalidate(first, last); };
    flash_.set_default_pulse_time(config.pulse_time);
    for (auto [addr, n] : config.faults.cell_pulses)
        flash_.set_cell_need(addr, pulse_series_states(n));
    for (auto addr : config.faults.cell_never)
        flash_.set_cell_never(addr);
    for (auto [addr, bit] : config.faults.stuck)
        flash_.set_stuck_zero(addr, bit);

    boot_.silent = config.faults.boot_silent;
    boot_.erase_fails = config.faults.erase_fails;
    boot_.erase_states = static_cast<States>(config.erase_ms * config.clock_hz / 1000.0);
    boot_.store = [this](std::uint32_t addr, std::uint8_t v) { bus_.poke(addr, v); };
    boot_.on_start_program = [this](std::uint32_t pc) { start_program(pc); };

    end1_.on_arrival([this](std::uint8_t b) { return host_byte_arrives(b); });
    end0_.on_arrival([this](std::uint8_t) { return powered_; });
    wdt_.on_reset = [this] { reset_chip(ResetCause::watchdog); };

    if (trace.instructions)
        cpu_.set_hook([this](h8::Cpu&, std::uint32_t pc) { trace_instruction(pc); });
}

void Board::power_on()
{
    powered_ = true;
    end1_.power_on();
    end0_.power_on();
    command_fault_.power_on();
    trace_.log(now(), "board", "power on (%s mode)", mode_ == ChipMode::run ? "run" : "boot");
    std::fill(ram_.bytes().begin(), ram_.bytes().end(), ram_fill_pattern);
    bus_.invalidate(ram_start, ram_end);
    next_pin_ = 0;
    arm_pins();
    reset_chip(ResetCause::power_on);
    if (config_.faults.power_after != never)
        sched_.at(now() + config_.faults.power_after, [this] { power_off("fault power-after"); });
}

void Board::power_off(const char* why)
{
    trace_.log(now(), "board", "power off: %s", why);
    if (on_chip_reset)
        on_chip_reset();
    powered_ = false;
    reset_held_ = false;
    pin_armed_ = false;   // the scheduler's events go
    cpu_on_ = false;
    boot_.stop();
    sched_.clear(); // bytes on their way are lost too
    end1_.power_off();
    end0_.power_off();
    sci0_.reset();
    sci1_.reset();
    wdt_.reset();
    flash_.reset();
    command_fault_.stop();
    spin_pass_ = 0;
}

void Board::reset_chip(ResetCause cause)
{
    bool by_watchdog = cause == ResetCause::watchdog;
    const char* why = by_watchdog ? "watchdog overflow" : cause == ResetCause::reset_pin ? "reset pin" : "power-on";
    trace_.log(now(), "board", "reset: %s; %s mode", why, mode_ == ChipMode::run ? "run" : "boot");
    if (on_chip_reset)
        on_chip_reset();
    enter_reset(by_watchdog);
    if (by_watchdog) {
        sched_.after(watchdog_reset_states, [this, n = resets_] {
            if (n != resets_ || reset_held_)
                return;   // another reset came first
            trace_.log(now(), "board", "watchdog reset ends after %llu states",
                       static_cast<unsigned long long>(watchdog_reset_states));
            leave_reset();
        });
        return;
    }
    leave_reset();
}

void Board::leave_reset()
{
    if (mode_ == ChipMode::run) {
        reset_into_run_mode();
        return;
    }
    boot_.start(config_.clock_hz);
}

void Board::enter_reset(bool by_watchdog)
{
    reset_held_ = false;
    cpu_on_ = false;
    halt_reported_ = false;
    spin_pass_ = 0;
    settle_until_ = never;
    ++resets_;
    chunk_ = chunk_states;
    boot_.stop();
    sci0_.reset();
    sci1_.reset();
    wdt_.reset(by_watchdog);
    flash_.reset();
    reset_run_mode_modules();
    command_fault_.stop();
}

void Board::hold_reset(const char* why)
{
    if (!powered_)
        return; // the next power-on starts the chip
    trace_.log(now(), "board", "reset held %s", why);
    enter_reset(false);
    reset_held_ = true;
}

void Board::start_program(std::uint32_t pc)
{
    cpu_.ccr = h8::CCR_I;
    cpu_.start_at(pc);
    cpu_on_ = true;
    halt_reported_ = false;
    command_fault_.program_started();
}

// Commands are counted as the host sent them, whatever the line does to them.
bool Board::host_byte_arrives(std::uint8_t byte)
{
    if (command_fault_.byte_from_host(byte))
        power_off("fault power-at-command");
    return powered_;
}

Board::Snapshot Board::snap() const
{
    Snapshot s;
    std::copy(std::begin(cpu_.er), std::end(cpu_.er), s.er.begin());
    s.pc = cpu_.pc;
    s.ccr = cpu_.ccr;
    return s;
}

// The CPU is in a loop that provably repeats until an event changes what it
// reads: one pass, instruction by instruction, returns to the same registers,
// flags and PC, writes nothing and reads only registers that change by events.
bool Board::probe_spin(States horizon, States& pass)
{
    Snapshot start = snap();
    States t0 = now();
    std::uint64_t io_writes = map_.writes, unstable = map_.unstable_reads, flash_writes = flash_.writes,
                  ram_writes = ram_.writes;
    for (int i = 0; i < probe_instructions; ++i) {
        if (now() + probe_margin / 2 >= horizon)
            return false;
        cpu_.step();
        // Writes to RAM fail the probe too, even when a push is undone by a
        // pop: cheaper than comparing the RAM, and such loops are rare.
        if (cpu_.state() != h8::CpuState::running || cpu_.stop_requested() || map_.writes != io_writes ||
            map_.unstable_reads != unstable || flash_.writes != flash_writes || ram_.writes != ram_writes)
            return false;
        if (snap() == start) {
            pass = now() - t0;
            return pass > 0;
        }
    }
    return false;
}

Board::Run Board::run(States limit)
{
    Run r = run_slice(limit);
    // A slice may end past the time limit (the CPU finishes its instruction).
    if (r != Run::ended && r != Run::stopped && !run_mode_checks(limit))
        return Run::ended;
    return r;
}

Board::Run Board::run_slice(States limit)
{
    while (run_mode_checks(limit) && now() < limit) {
        if (!powered_)
            return Run::idle;
        if (cpu_.at_breakpoint())
            return Run::stopped;
        States next = sched_.next_time();
        if (!cpu_on_ || cpu_.state() == h8::CpuState::halted) {
            if (cpu_on_ && !halt_reported_) {
                halt_reported_ = true;
                std::string report = with_symbol(cpu_.halt_report(), cpu_.halt_address(), symbols_);
                trace_.log(now(), "cpu", "halted: %s", report.c_str());
                if (mode_ == ChipMode::run) {
                    end_run(status_fault, report);
                    return Run::ended;
                }
            }
            // Only the boot ROM and the peripherals: jump from event to event.
            if (next == never)
                return Run::idle;
            if (next > limit) {
                bus_.set_now(limit);
                return Run::limit;
            }
            if (next > now())
                bus_.set_now(next);
            sched_.fire_due(now());
            continue;
        }
        if (service_interrupts())
            continue;
        if (cpu_.state() == h8::CpuState::sleeping) {
            // The characters still in the transmitters leave first.
            if (mode_ == ChipMode::run && config_.exit_on_sleep && !can_wake() && !sci_sending()) {
                end_run(cpu_.r8(8), "");
                return Run::ended;
            }
            next = sched_.next_time();   // a wake from standby may have set its own
            if (next == never)
                return Run::idle;
            cpu_.run_until(std::min(next, limit));
            sched_.fire_due(now());
            continue;
        }
        States target = std::min({limit, next, now() + chunk_});
        std::uint64_t io_writes = map_.writes, unstable = map_.unstable_reads, flash_writes = flash_.writes,
                      ram_writes = ram_.writes, io_reads = map_.reads;
        spin_pass_ = 0;
        cpu_.run_until(target);
        sched_.fire_due(now());
        bool touched_io = map_.writes != io_writes || map_.reads != io_reads;
        chunk_ = touched_io ? chunk_states : std::min(chunk_ * 2, longest_chunk_states);
        // A chunk that wrote no register may have been a loop that only polls
        // status registers (or waits for the watchdog); the probe decides.
        bool only_polled = map_.writes == io_writes && map_.unstable_reads == unstable &&
                           flash_.writes == flash_writes && ram_.writes == ram_writes;
        if (!only_polled) {
            probe_backoff_ = probe_wait_ = 0; // a new phase: probe again soon
            continue;
        }
        if (cpu_.state() != h8::CpuState::running || service_interrupts())
            continue;
        // The CPU may have run a little past the limit: no probe then.
        States horizon = std::min(sched_.next_time(), limit);
        if (horizon != never && horizon < now() + probe_margin)
            continue;
        if (probe_wait_ > 0) {
            --probe_wait_;
            continue;
        }
        States pass = 0;
        if (!probe_spin(sched_.next_time(), pass)) {
            // A busy loop that only reads (a blank check): probe less often.
            probe_backoff_ = std::min(max_probe_backoff, probe_backoff_ * 2 + 1);
            probe_wait_ = probe_backoff_;
            continue;
        }
        probe_backoff_ = 0;
        if (sched_.next_time() == never) {
            spin_pass_ = pass;
            return Run::idle;
        }
        States passes = (horizon - now()) / pass;
        if (passes > 1) {
            bus_.advance((passes - 1) * pass);
            skipped_ += (passes - 1) * pass;
        }
    }
    return end_status_ >= 0 ? Run::ended : Run::limit;
}

void Board::idle_advance(States t)
{
    if (t <= now() || !powered_)
        return;
    if (!cpu_on_ || cpu_.state() != h8::CpuState::running) {
        // Boot ROM, a halted or a sleeping CPU: time can move freely.
        if (sched_.next_time() > t)
            bus_.set_now(t);
        return;
    }
    if (spin_pass_ && sched_.next_time() == never) {
        States passes = (t - now()) / spin_pass_;
        bus_.advance(passes * spin_pass_);
        skipped_ += passes * spin_pass_;
    }
}

// The one place interrupts are taken: the CPU stops after an instruction
// when the controller finds a request acceptable (or CCR.I/UI changed while
// one was up), and between slices of the run loop.
bool Board::service_interrupts()
{
    cpu_.clear_stop();
    int vector = intc_.select(cpu_.ccr, in_standby());
    if (vector < 0 || (in_standby() && !standby_settled()))
        return false;
    if (cpu_.interrupt_held()) {
        // After LDC/ANDC/ORC/XORC to CCR: the next instruction runs first.
        cpu_.stop_after_instruction();
        return false;
    }
    unsigned v = static_cast<unsigned>(vector);
    insn_trace_.flush(cpu_);   // the entry's changes are not the last instruction's
    cpu_.accept_interrupt(v);
    intc_.accept(v);
    trace_.log(now(), "cpu", "interrupt, vector %d", vector);
    return true;
}

void Board::trace_instruction(std::uint32_t pc)
{
    insn_trace_.before(bus_, cpu_, pc, now());
}

} // namespace board
