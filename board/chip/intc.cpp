#include "intc.h"

#include "cpu/cpu.h"

namespace board {

namespace {

// The priority bit of each interrupt source: {first vector, last vector,
// register (0 IPRA, 1 IPRB), bit}.
struct PrioritySource {
    unsigned first, last, reg, bit;
};
constexpr PrioritySource priority_table[] = {
    {12, 12, 0, 7}, // IRQ0
    {13, 13, 0, 6}, // IRQ1
    {14, 15, 0, 5}, // IRQ2, IRQ3
    {16, 17, 0, 4}, // IRQ4, IRQ5
    {20, 21, 0, 3}, // WOVI, CMI (watchdog, refresh controller)
    {24, 27, 0, 2}, // ITU0
    {28, 31, 0, 1}, // ITU1
    {32, 35, 0, 0}, // ITU2
    {36, 39, 1, 7}, // ITU3
    {40, 43, 1, 6}, // ITU4
    {44, 47, 1, 5}, // DMAC
    {52, 55, 1, 3}, // SCI0
    {56, 59, 1, 2}, // SCI1
    {60, 60, 1, 1}, // A/D
};

int lowest_vector(std::uint64_t set)
{
    return set ? __builtin_ctzll(set) : -1;
}

constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"ISCR", 0, 1, 0x00, 0xFF, false, "recalled (reserved bits 7-6 taken as read/write)"},
    {"IER", 1, 1, 0x00, 0xFF, false, "recalled (reserved bits 7-6 taken as read/write)"},
    {"ISR", 2, 1, 0x00, 0x3F, false, "recalled; bits 7-6 read 0"},
    {"IPRA", 4, 1, 0x00, 0xFF, false, "recalled"},
    {"IPRB", 5, 1, 0x00, 0xFF, false, "recalled (bits 4, 0 taken as read/write)"},
};

} // namespace

const RegisterTable intc_registers = table_of(registers);

void InterruptController::attach(h8::Cpu& cpu)
{
    cpu_ = &cpu;
    cpu_->exception_sets_ui = !ue_;
    changed();
}

void InterruptController::changed()
{
    if (!cpu_)
        return;
    bool up = nmi_pending_ || requests() != 0;
    cpu_->interrupt_waiting = up;
    if (up && select(cpu_->ccr) >= 0)
        cpu_->stop_after_instruction();
}

void InterruptController::set_ue(bool ue)
{
    ue_ = ue;
    if (cpu_)
        cpu_->exception_sets_ui = !ue;
    changed();
}

void InterruptController::reset()
{
    iscr_ = intc_reg::iscr_reset;
    ier_ = intc_reg::ier_reset;
    isr_ = intc_reg::isr_reset;
    ipra_ = intc_reg::ipra_reset;
    iprb_ = intc_reg::iprb_reset;
    isr_read_ones_ = 0;
    nmi_pending_ = false;
    requests_ = 0;
    update_levels();
    // A pin held low in level mode flags at once.
    for (unsigned n = 0; n < 6; ++n)
        set_irq_flag(n);
    set_ue(true);
}

std::uint8_t InterruptController::read8(std::uint32_t addr)
{
    switch (addr & 0xFF) {
    case intc_reg::ISCR: return iscr_;
    case intc_reg::IER: return ier_;
    case intc_reg::ISR:
        isr_read_ones_ |= isr_;
        return isr_;
    case intc_reg::IPRA: return ipra_;
    case intc_reg::IPRB: return iprb_;
    default: return 0xFF;
    }
}

void InterruptController::write8(std::uint32_t addr, std::uint8_t v)
{
    switch (addr & 0xFF) {
    case intc_reg::ISCR:
        iscr_ = v;
        for (unsigned n = 0; n < 6; ++n)
            set_irq_flag(n);
        break;
    case intc_reg::IER: ier_ = v; break;
    case intc_reg::ISR: {
        // A flag goes by writing 0 after it was read as 1.
        std::uint8_t clear = static_cast<std::uint8_t>(isr_read_ones_ & ~v & intc_reg::irq_bits);
        isr_ &= static_cast<std::uint8_t>(~clear);
        isr_read_ones_ &= static_cast<std::uint8_t>(~clear);
        // In level mode a pin still low sets its flag again.
        for (unsigned n = 0; n < 6; ++n)
            if (clear & (1u << n))
                set_irq_flag(n);
        break;
    }
    case intc_reg::IPRA: ipra_ = v; update_levels(); break;
    case intc_reg::IPRB: iprb_ = v; update_levels(); break;
    default: return;
    }
    changed();
}

void InterruptController::update_levels()
{
    level1_ = 0;
    for (const auto& s : priority_table) {
        std::uint8_t reg = s.reg ? iprb_ : ipra_;
        if (reg & (1u << s.bit))
            for (unsigned v = s.first; v <= s.last; ++v)
                level1_ |= std::uint64_t(1) << v;
    }
}

// Level mode (ISCR bit 0): the flag is set while the pin is low.
void InterruptController::set_irq_flag(unsigned irq)
{
    bool low = !((irq_pins_ >> irq) & 1);
    bool level_mode = !((iscr_ >> irq) & 1);
    if (level_mode && low)
        isr_ |= static_cast<std::uint8_t>(1u << irq);
}

void InterruptController::set_irq_pin(unsigned irq, bool level)
{
    if (irq >= 6)
        return;
    std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    bool was = irq_pins_ & bit;
    irq_pins_ = level ? irq_pins_ | bit : irq_pins_ & ~bit;
    bool edge_mode = iscr_ & bit;
    if (edge_mode && was && !level)   // falling edge
        isr_ |= bit;
    set_irq_flag(irq);
    changed();
}

void InterruptController::set_nmi_pin(bool level)
{
    if (level != nmi_pin_ && level == nmi_rising_)
        nmi_pending_ = true;
    nmi_pin_ = level;
    changed();
}

std::uint64_t InterruptController::requests() const
{
    return requests_ | std::uint64_t(isr_ & ier_ & intc_reg::irq_bits) << vec::irq0;
}

bool InterruptController::all_masked(std::uint8_t ccr) const
{
    if (!(ccr & h8::CCR_I))
        return false;
    if (ue_)
        return true;
    return (ccr & h8::CCR_UI) || level1_ == 0;
}

int InterruptController::select(std::uint8_t ccr, bool standby) const
{
    if (nmi_pending_)
        return static_cast<int>(vec::nmi);
    std::uint64_t req = requests();
    if (standby)   // software standby ends on IRQ0-2 besides NMI
        req &= std::uint64_t(7) << vec::irq0;
    if (!req || ((ccr & h8::CCR_I) && (ue_ || (ccr & h8::CCR_UI))))
        return -1;
    if (int v = lowest_vector(req & level1_); v >= 0)
        return v;
    if (ccr & h8::CCR_I)   // UE = 0, I = 1, UI = 0: level 1 only
        return -1;
    return lowest_vector(req);
}

void InterruptController::accept(unsigned vector)
{
    if (vector == vec::nmi) {
        nmi_pending_ = false;
    } else if (vector >= vec::irq0 && vector < vec::irq0 + 6) {
        // Edge mode: the flag goes with the acceptance; level mode: only
        // when the pin is high again by then.
        unsigned n = vector - vec::irq0;
        std::uint8_t bit = static_cast<std::uint8_t>(1u << n);
        if ((iscr_ & bit) || (irq_pins_ & bit))
            isr_ &= static_cast<std::uint8_t>(~bit);
    }
    changed();
}

} // namespace board
