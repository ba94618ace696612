// The board's run mode: the modules a user program meets, the reset into
// single-chip mode 7, and the ways a run ends by itself.
#include "board.h"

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

void Board::map_run_mode_modules()
{
    // The ITU sits on the 16-bit internal bus: a word takes one 3-state
    // access (unconfirmed, like the 8-bit modules' figure).
    bus_.map(0xFFFF60, 0xFFFF9F, io_, h8::AccessCost{3, 3}, h8::RegionKind::io);
    for (unsigned low = 0x60; low <= 0x9F; ++low)
        io_.map(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low), &itu_,
                !Itu::counter_address(static_cast<std::uint8_t>(low)));
    for (const PortInfo& p : port_table)
        for (std::uint8_t low : {p.ddr, p.dr, p.pcr})
            if (low)
                io_.map(low, low, &ports_);
    for (std::uint8_t low : {intc_reg::MDCR, intc_reg::SYSCR, intc_reg::ISCR, intc_reg::IER, intc_reg::ISR,
                             intc_reg::IPRA, intc_reg::IPRB})
        io_.map(low, low, &intc_);
    for (unsigned i = 0; i < unmodelled_count; ++i)
        io_.map(unmodelled_table[i].low, unmodelled_table[i].low, &unmodelled_, false);

    itu_.on_pin = [this](unsigned ch, unsigned which, bool driven, bool level, States when) {
        PinPlace at = itu_pin(ch, which);
        ports_.drive(at.port, at.bit, driven, level, when);
    };
    ports_.on_irq_pin = [this](unsigned irq, bool level) { intc_.set_irq_pin(irq, level); };
    intc_.on_ue = [this](bool ue) { cpu_.exception_sets_ui = !ue; };
    bus_.on_unmapped = [this](std::uint32_t addr, bool write) { unmapped_access(addr, write); };
}

void Board::reset_run_mode_modules()
{
    intc_.reset();
    itu_.reset();
    ports_.reset();
    unmodelled_.reset();
}

bool Board::in_standby() const
{
    return cpu_.state() == h8::CpuState::sleeping && (intc_.syscr() & syscr::SSBY);
}

// Nothing can wake a SLEEP when every interrupt but NMI is masked (the NMI
// pin does not change here) or, in software standby, at all.
bool Board::can_wake() const
{
    return !in_standby() && !intc_.all_masked(cpu_.ccr);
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
    // RAM is undefined after a reset on the chip; here it holds a fixed pattern.
    std::fill(ram_.bytes().begin(), ram_.bytes().end(), ram_fill_pattern);
    bus_.invalidate(ram_start, ram_end);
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

void Board::unmapped_access(std::uint32_t addr, bool write)
{
    if (!cpu_on_)
        return;
    std::uint32_t at = cpu_.running_instruction();
    char text[96];
    std::snprintf(text, sizeof text, "unmapped %s 0x%06x by the instruction at 0x%06x",
                  write ? "write to" : "read of", addr, at);
    if (unmapped_logged_ < max_unmapped_lines)
        trace_.log(now(), "bus", "%s", text);
    else if (unmapped_logged_ == max_unmapped_lines)
        trace_.log(now(), "bus", "more unmapped accesses: not logged");
    ++unmapped_logged_;
    if (mode_ == ChipMode::run && config_.strict) {
        end_run(status_fault, text);
        cpu_.set_pc(cpu_.pc);   // the chain ends after this instruction
    }
}

} // namespace board
