// The board's run mode: the modules a user program meets, the reset into
// single-chip mode 7, and the ways a run ends by itself.
#include "board.h"

#include <algorithm>
#include <cstdio>

namespace board {

namespace {
// The ITU's compare-match output pins on the ports: TIOCA0/TIOCB0 are PA2/PA3,
// ..., TIOCA2/TIOCB2 PA6/PA7, TIOCA3/TIOCB3 PB0/PB1, TIOCA4/TIOCB4 PB2/PB3.
struct PinPlace {
    int port;
    unsigned bit;
};
PinPlace itu_pin(unsigned channel, unsigned which)
{
    if (channel < 3)
        return {PA, 2 + 2 * channel + which};
    return {PB, 2 * (channel - 3) + which};
}
constexpr std::uint64_t max_unmapped_lines = 1000;   // trace lines about unmapped accesses
} // namespace

void Board::connect_run_mode_modules()
{
    itu_.on_pin = [this](unsigned ch, unsigned which, bool driven, bool level, States when) {
        PinPlace at = itu_pin(ch, which);
        ports_.drive(at.port, at.bit, driven, level, when);
    };
    bus_.on_unmapped = [this](std::uint32_t addr, bool write) { unmapped_access(addr, write); };
    map_.on_unmapped = [this](std::uint32_t addr, bool write, const std::string& what) {
        unmapped_access(addr, write, what);
    };
}

void Board::reset_run_mode_modules()
{
    intc_.reset();
    system_.reset();
    itu_.reset();
    ports_.reset();
    unmodelled_.reset();
    adc_.reset();
    refresh_.reset();
    kept_.reset();
}

bool Board::in_standby() const
{
    return cpu_.state() == h8::CpuState::sleeping && system_.standby_selected();
}

// Nothing can wake a SLEEP when no pin changes any more (NMI, IRQ0-2) and
// every interrupt but NMI is masked or, in software standby, at all.
bool Board::can_wake() const
{
    if (next_pin_ < pin_changes_.size() || settle_until_ != never)
        return true;
    return !in_standby() && !intc_.all_masked(cpu_.ccr);
}

States standby_settling_states(std::uint8_t syscr)
{
    static const States table[8] = {8192, 16384, 32768, 65536, 131072, 131072, 131072, 131072};
    return table[(syscr >> 4) & 7];
}

// The oscillator starts on the wake request; the interrupt is taken once it
// has settled.
bool Board::standby_settled()
{
    if (settle_until_ == never) {
        settle_until_ = now() + standby_settling_states(system_.syscr());
        trace_.log(now(), "board", "software standby: wake request, oscillator settling until %llu",
                   static_cast<unsigned long long>(settle_until_));
        sched_.at(settle_until_, [] {});
        return false;
    }
    if (now() < settle_until_)
        return false;
    settle_until_ = never;
    return true;
}

void Board::add_pin_changes(const std::vector<PinChange>& changes)
{
    pin_changes_.insert(pin_changes_.end(), changes.begin(), changes.end());
    std::stable_sort(pin_changes_.begin() + static_cast<std::ptrdiff_t>(next_pin_), pin_changes_.end(),
                     [](const PinChange& a, const PinChange& b) { return a.at < b.at; });
    if (powered_)
        arm_pins();
}

void Board::apply_pin(const PinChange& c)
{
    if (c.port == nmi_pin) {
        trace_.log(now(), "pin", "NMI %d", c.level ? 1 : 0);
        intc_.set_nmi_pin(c.level);
        return;
    }
    trace_.log(now(), "pin", "%s.%u %d", port_table[c.port].name, c.bit, c.level ? 1 : 0);
    ports_.set_input(c.port, c.bit, c.level);
}

// Changes already due (before power-on, say) take effect at once.
void Board::arm_pins()
{
    if (pin_armed_)
        sched_.cancel(pin_event_);
    pin_armed_ = false;
    while (next_pin_ < pin_changes_.size() && pin_changes_[next_pin_].at <= now())
        apply_pin(pin_changes_[next_pin_++]);
    if (next_pin_ < pin_changes_.size()) {
        pin_event_ = sched_.at(pin_changes_[next_pin_].at, [this] {
            pin_armed_ = false;
            arm_pins();
        });
        pin_armed_ = true;
    }
}

bool Board::sci_sending() const
{
    for (const Sci* sci : {&sci0_, &sci1_})
        if (sci->transmitting() || ((sci->peek(Sci::SCR) & scr::TE) && !(sci->peek(Sci::SSR) & ssr::TDRE)))
            return true;
    return false;
}

void Board::reset_into_run_mode()
{
    cpu_.halt_outside_memory = true;
    if (config_.time_limit != never && time_limit_at_ == never)
        time_limit_at_ = now() + config_.time_limit;   // from the first reset into run mode
    cpu_.reset();
    cpu_on_ = true;
    halt_reported_ = false;
    trace_.log(now(), "board", "run mode: reset vector 0x%06x", cpu_.pc);
}

void Board::end_run(int status, const std::string& message)
{
    if (end_status_ >= 0)
        return;
    end_status_ = status;
    end_message_ = message;
    insn_trace_.flush(cpu_);
    if (message.empty())
        trace_.log(now(), "board", "run ended: status %d", status);
    else
        trace_.log(now(), "board", "run ended: %s (status %d)", message.c_str(), status);
}

bool Board::run_mode_checks(States& limit)
{
    if (end_status_ >= 0)
        return false;
    if (!time_limited())
        return true;
    if (now() >= time_limit_at_) {
        char text[96];
        std::snprintf(text, sizeof text, "time limit of %.6g s reached",
                      static_cast<double>(config_.time_limit) / config_.clock_hz);
        end_run(status_time_limit, text);
        return false;
    }
    limit = std::min(limit, time_limit_at_);
    return true;
}

void Board::unmapped_access(std::uint32_t addr, bool write, const std::string& what)
{
    if (!cpu_on_)
        return;
    std::uint32_t at = cpu_.running_instruction();
    char buf[160];
    if (what.empty())
        std::snprintf(buf, sizeof buf, "unmapped %s 0x%06x by the instruction at 0x%06x",
                      write ? "write to" : "read of", addr, at);
    else
        std::snprintf(buf, sizeof buf, "%s of unmodelled register %s (0x%06x) by the instruction at 0x%06x",
                      write ? "write" : "read", what.c_str(), addr, at);
    std::string text = with_symbol(buf, at, symbols_);
    if (unmapped_logged_ < max_unmapped_lines)
        trace_.log(now(), "bus", "%s", text.c_str());
    else if (unmapped_logged_ == max_unmapped_lines)
        trace_.log(now(), "bus", "more unmapped accesses: not logged");
    ++unmapped_logged_;
    if (mode_ == ChipMode::run && config_.strict) {
        end_run(status_fault, text);
        cpu_.set_pc(cpu_.pc);   // the chain ends after this instruction
    }
}

} // namespace board
