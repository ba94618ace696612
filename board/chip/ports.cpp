/*
 * Works out each pin's level from the port's own registers, other modules and the outside, and
 * passes changes on. Register writes and drive end in changed, which compares the pin byte with
 * the last one shown, reports a difference, then feeds the waveform callback and the interrupt
 * controller. set_input updates the same state but skips the output report. irq_shown_ holds the
 * IRQ levels last recorded, so the controller is told of edges rather than of every write.
 */
#include "ports.h"

#include <cctype>

namespace board {

// Mode 7 (single-chip advanced). Unused bits of DDR/DR/PCR read 1.
const PortInfo port_table[port_count] = {
    // name ddr   dr    pcr   bits  ddr@0 dr@0  pcr@0 input-only
    {"P1", 0xC0, 0xC2, 0x00, 0xFF, 0x00, 0x00, 0x00, false},
    {"P2", 0xC1, 0xC3, 0xD8, 0xFF, 0x00, 0x00, 0x00, false},
    {"P3", 0xC4, 0xC6, 0x00, 0xFF, 0x00, 0x00, 0x00, false},
    {"P4", 0xC5, 0xC7, 0xDA, 0xFF, 0x00, 0x00, 0x00, false},
    {"P5", 0xC8, 0xCA, 0xDB, 0x0F, 0xF0, 0xF0, 0xF0, false},
    {"P6", 0xC9, 0xCB, 0x00, 0x7F, 0x80, 0x80, 0x00, false},
    {"P7", 0x00, 0xCE, 0x00, 0xFF, 0x00, 0x00, 0x00, true},
    {"P8", 0xCD, 0xCF, 0x00, 0x1F, 0xE0, 0xE0, 0x00, false},
    {"P9", 0xD0, 0xD2, 0x00, 0x3F, 0xC0, 0xC0, 0x00, false},
    {"PA", 0xD1, 0xD3, 0x00, 0xFF, 0x00, 0x00, 0x00, false},
    {"PB", 0xD4, 0xD6, 0x00, 0xFF, 0x00, 0x00, 0x00, false},
};

namespace {
constexpr std::uint8_t ddr_read_value = 0xFF;   // write-only register (checked)

constexpr Register registers[] = {
    // name  offset size reset read-mask counts source (DR: pins pulled up, unused bits 1)
    {"P1DDR", 0xC0, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P2DDR", 0xC1, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P1DR", 0xC2, 1, 0xFF, 0xFF, false, "recalled"},
    {"P2DR", 0xC3, 1, 0xFF, 0xFF, false, "recalled"},
    {"P3DDR", 0xC4, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P4DDR", 0xC5, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P3DR", 0xC6, 1, 0xFF, 0xFF, false, "recalled"},
    {"P4DR", 0xC7, 1, 0xFF, 0xFF, false, "recalled"},
    {"P5DDR", 0xC8, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P6DDR", 0xC9, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P5DR", 0xCA, 1, 0xFF, 0x0F, false, "recalled: bits 3-0"},
    {"P6DR", 0xCB, 1, 0xFF, 0x7F, false, "recalled: bits 6-0"},
    {"P8DDR", 0xCD, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P7DR", 0xCE, 1, 0xFF, 0xFF, false, "recalled: input only"},
    {"P8DR", 0xCF, 1, 0xFF, 0x1F, false, "recalled: bits 4-0"},
    {"P9DDR", 0xD0, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"PADDR", 0xD1, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"P9DR", 0xD2, 1, 0xFF, 0x3F, false, "recalled: bits 5-0"},
    {"PADR", 0xD3, 1, 0xFF, 0xFF, false, "recalled"},
    {"PBDDR", 0xD4, 1, 0xFF, 0x00, false, "checked: write-only, reads 0xFF"},
    {"PBDR", 0xD6, 1, 0xFF, 0xFF, false, "recalled"},
    {"P2PCR", 0xD8, 1, 0x00, 0xFF, false, "recalled"},
    {"P4PCR", 0xDA, 1, 0x00, 0xFF, false, "recalled"},
    {"P5PCR", 0xDB, 1, 0xF0, 0x0F, false, "recalled: bits 3-0"},
};
} // namespace

const RegisterTable port_registers = table_of(registers);

// Leaves input and set_outside as they are, because a chip reset does not change what is wired to
// the pins. Pins taken over by modules are released before the levels are computed.
void Ports::reset()
{
    for (int p = 0; p < port_count; ++p) {
        const PortInfo& info = port_table[p];
        State& s = s_[p];
        s.ddr = info.ddr_reset;
        s.dr = info.dr_reset;
        s.pcr = info.pcr_reset;
        s.driven = 0;
        s.shown = pins(p);
        if (on_pins)
            on_pins(sched_.now(), p, s.shown, output_pins(p));
    }
    // This waits until the loop has finished because it combines the pins of P8 and P9. Later
    // edges are measured from these levels.
    irq_shown_ = irq_levels();
}

// Each bit has one source, in order of priority: a driving module, then DR if DDR makes it an
// output, then the external level. On P1 with ddr 0x0F, dr 0x05, driven 0x01, level 0x00 and input
// 0xFF, the module gives bit 0 as 0, DR gives 0x04 and the outside gives 0xF0, so the result is
// 0xF4.
std::uint8_t Ports::pins(int port) const
{
    const PortInfo& info = port_table[port];
    const State& s = s_[port];
    if (info.input_only)
        return static_cast<std::uint8_t>(s.input | ~info.bits);
    std::uint8_t from_dr = static_cast<std::uint8_t>(s.ddr & ~s.driven);
    std::uint8_t out = static_cast<std::uint8_t>(s.ddr | s.driven);
    std::uint8_t level = static_cast<std::uint8_t>((s.driven & s.level) | (from_dr & s.dr) | (~out & s.input));
    return static_cast<std::uint8_t>((level & info.bits) | ~info.bits);
}

// Sets which to 0 for DDR, 1 for DR and 2 for the pull-up register, and leaves it untouched when
// nothing matches.
int Ports::port_of(std::uint8_t low, int& which) const
{
    for (int p = 0; p < port_count; ++p) {
        const PortInfo& info = port_table[p];
        // Address 0 means the port has no such register, so without this test a low byte of 0x00
        // would match P7's missing DDR. DR needs no such test, as every port in the table has one.
        if (info.ddr && low == info.ddr) { which = 0; return p; }
        if (low == info.dr) { which = 1; return p; }
        if (info.pcr && low == info.pcr) { which = 2; return p; }
    }
    return -1;
}

std::uint8_t Ports::read8(std::uint32_t addr)
{
    int which = 0;
    int p = port_of(static_cast<std::uint8_t>(addr), which);
    if (p < 0)
        return 0xFF;
    const PortInfo& info = port_table[p];
    const State& s = s_[p];
    switch (which) {
    case 0: return ddr_read_value;
    case 2: return static_cast<std::uint8_t>(s.pcr | ~info.bits);
    default: break;
    }
    if (info.input_only)
        return pins(p);
    // Output bits read DR (even while a module drives the pin), inputs the pin.
    std::uint8_t v = static_cast<std::uint8_t>((s.ddr & s.dr) | (~s.ddr & pins(p)));
    return static_cast<std::uint8_t>(v | ~info.bits);
}

void Ports::write8(std::uint32_t addr, std::uint8_t v)
{
    int which = 0;
    int p = port_of(static_cast<std::uint8_t>(addr), which);
    if (p < 0 || port_table[p].input_only)
        return;
    const PortInfo& info = port_table[p];
    State& s = s_[p];
    // Bits the port lacks are stored as 1, so writing 0x00 to P6DDR keeps 0x80, the same as its
    // reset value.
    std::uint8_t stored = static_cast<std::uint8_t>((v & info.bits) | ~info.bits);
    (which == 0 ? s.ddr : which == 1 ? s.dr : s.pcr) = stored;
    changed(p, sched_.now());
}

// The level is remembered even while the pin is an output, and shows up once the pin becomes an
// input again.
void Ports::set_input(int port, unsigned bit, bool level)
{
    State& s = s_[port];
    std::uint8_t m = static_cast<std::uint8_t>(1u << bit);
    s.input = level ? s.input | m : s.input & ~m;
    s.set_outside |= m;
    // Updating shown here keeps the next call of changed from reporting this outside change as one
    // made by the chip.
    s.shown = pins(port);
    if (on_pins)
        on_pins(sched_.now(), port, s.shown, output_pins(port));
    report_irq_pins();
}

// The mask matters because missing bits are stored as 1 in DDR: P5 has 0xF0 there after reset, yet
// no outputs.
std::uint8_t Ports::output_pins(int port) const
{
    const PortInfo& info = port_table[port];
    const State& s = s_[port];
    return info.input_only ? 0 : static_cast<std::uint8_t>((s.ddr | s.driven) & info.bits);
}

// When a module lets go of the pin, the stored level has no effect, since pins masks it with
// driven. DDR and DR then decide again, and they may have been rewritten in the meantime.
void Ports::drive(int port, unsigned bit, bool driven, bool level, States when)
{
    State& s = s_[port];
    std::uint8_t m = static_cast<std::uint8_t>(1u << bit);
    s.driven = driven ? s.driven | m : s.driven & ~m;
    s.level = level ? s.level | m : s.level & ~m;
    changed(port, when);
}

// Packs IRQ0-5 into bits 0-5. With P8 at 0xFE and P9 at 0xEF, the low nibble gives 0x0E and P9's
// bits 5-4 give 0x20, so the result is 0x2E: IRQ0 and IRQ4 are low.
std::uint8_t Ports::irq_levels() const
{
    std::uint8_t p8 = pins(P8), p9 = pins(P9);
    return static_cast<std::uint8_t>((p8 & 0x0F) | ((p9 >> 4) & 0x03) << 4);
}

void Ports::changed(int port, States when)
{
    State& s = s_[port];
    std::uint8_t now_pins = pins(port);
    if (now_pins != s.shown) {
        s.shown = now_pins;
        trace_.log(when, "port", "%s pins 0x%02x", port_table[port].name, now_pins);
        if (on_output)
            on_output(when, port_table[port].name, now_pins);
    }
    // Called even when no level moved, because a DDR write can turn an input into an output at the
    // same level, which changes only the outputs byte.
    if (on_pins)
        on_pins(when, port, now_pins, output_pins(port));
    // An IRQ pin set up as an output follows its DR.
    report_irq_pins();
}

void Ports::report_irq_pins()
{
    std::uint8_t irq = irq_levels();
    // A set bit marks a pin that differs from the level last recorded; the others cause no call,
    // so rewriting a port with the same value makes no edge.
    std::uint8_t diff = irq ^ irq_shown_;
    irq_shown_ = irq;
    for (unsigned n = 0; n < 6; ++n)
        if ((diff >> n) & 1)
            intc_.set_irq_pin(n, (irq >> n) & 1);
}

// The general message is set first so that the early returns can share it; success clears it. On
// failure pin is left unchanged.
bool parse_pin_level(const std::string& text, PinLevel& pin, std::string& error)
{
    // PORT.BIT=LEVEL, e.g. P4.0=0 or PA.7=1.
    error = "bad pin '" + text + "' (PORT.BIT=0 or 1, e.g. P4.0=0; ports P1-P9, PA, PB)";
    std::size_t dot = text.find('.'), eq = text.find('=');
    // Fixes the bit and the level at one character each: in P4.0=0 the dot is at 2, the equals
    // sign at 4 and the size is 6. A missing equals sign fails the second test.
    if (dot == std::string::npos || eq != dot + 2 || eq + 2 != text.size())
        return false;
    std::string name = text.substr(0, dot);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int port = -1;
    for (int p = 0; p < port_count; ++p)
        if (name == port_table[p].name)
            port = p;
    char b = text[dot + 1], l = text[eq + 1];
    if (port < 0 || b < '0' || b > '7' || (l != '0' && l != '1'))
        return false;
    unsigned bit = static_cast<unsigned>(b - '0');
    // A digit from 0 to 7 may still name a bit the port lacks: P8 has bits 0x1F, so P8.7 is
    // refused with its own message.
    if (!((port_table[port].bits >> bit) & 1)) {
        error = "bad pin '" + text + "': " + name + " has no bit " + b;
        return false;
    }
    pin = {port, bit, l == '1'};
    error.clear();
    return true;
}

} // namespace board
