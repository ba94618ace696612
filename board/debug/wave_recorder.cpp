/*
 * Turns what the board's ports, serial channels, timer and CPU report into level changes of wires
 * in a value change dump. The constructor declares the serial wires and installs the callbacks;
 * the other wires are made on first use, and `none` marks one that does not exist yet. Handlers
 * move the writer's present to the board's clock before they add a change, as the change itself
 * may lie before or after it. Exception entries and returns are paired through a stack of vectors
 * and a nesting count per vector.
 */
#include "wave_recorder.h"

#include <cmath>

namespace board {

std::string WaveRecorder::vector_name(unsigned v)
{
    static const char* const itu[] = {"IMIA", "IMIB", "OVI"};
    static const char* const sci[] = {"ERI", "RXI", "TXI", "TEI"};
    static const char* const dmac[] = {"DEND0A", "DEND0B", "DEND1A", "DEND1B"};
    if (v == vec::nmi)
        return "NMI";
    if (v >= 8 && v <= 11)
        return "TRAP" + std::to_string(v - 8);
    if (v >= vec::irq0 && v <= vec::irq0 + 5)
        return "IRQ" + std::to_string(v - vec::irq0);
    if (v == vec::wovi)
        return "WOVI";
    if (v == vec::cmi)
        return "CMI";
    // Four vectors per channel, the fourth without a name here: offset 6 is 6 % 4 = 2 and 6 / 4 =
    // 1, so "OVI1", while offset 7 falls through to "vec".
    if (v >= vec::itu0 && v < vec::itu0 + 20 && (v - vec::itu0) % 4 < 3)
        return itu[(v - vec::itu0) % 4] + std::to_string((v - vec::itu0) / 4);
    if (v >= vec::dmac && v < vec::dmac + 4)
        return dmac[v - vec::dmac];
    if (v >= vec::sci0 && v < vec::sci0 + 8)
        return sci[(v - vec::sci0) % 4] + std::to_string((v - vec::sci0) / 4);
    if (v == vec::adi)
        return "ADI";
    return "vec" + std::to_string(v);
}

WaveRecorder::WaveRecorder(Board& board, VcdWriter& vcd) : b_(board), vcd_(vcd)
{
    for (const PortInfo& p : port_table)
        vcd_.scope(p.name);
    for (unsigned n = 0; n < 2; ++n) {
        std::string scope = "sci" + std::to_string(n), digit = std::to_string(n);
        txd_[n] = vcd_.wire(scope, "TxD" + digit, true, 0);
        rxd_[n] = vcd_.wire(scope, "RxD" + digit, true, 1);
    }
    vcd_.scope("itu");
    vcd_.scope("interrupts");
    for (auto& port : pin_wire_)
        port.fill(none);
    tioc_.fill(none);
    vector_wire_.fill(none);

    Ports& ports = b_.ports();
    // The first report of a port is compared with these levels, so they must be read before the
    // hook can run.
    for (int p = 0; p < port_count; ++p)
        pins_[static_cast<std::size_t>(p)] = ports.pins(p);
    // The callbacks keep `this` and stay installed, so the recorder must live as long as the board
    // can call them.
    ports.on_pins = [this](States t, int port, std::uint8_t pins, std::uint8_t outputs) {
        port_pins(t, port, pins, outputs);
    };
    Sci* sci[2] = {&b_.sci0(), &b_.sci1()};
    for (unsigned n = 0; n < 2; ++n) {
        VcdWriter::Wire tx = txd_[n], rx = rxd_[n];
        sci[n]->on_txd = [this, tx](States start, std::uint32_t bits, int count, double bit_states) {
            frame(tx, start, bits, count, bit_states);
        };
        sci[n]->on_rxd = [this, rx](States start, std::uint32_t bits, int count, double bit_states) {
            frame(rx, start, bits, count, bit_states);
        };
        // frame() queues a whole character ahead of time; when the line goes idle early, the bits
        // still waiting after that moment must go, or they would show as sent.
        sci[n]->on_txd_idle = [this, tx](States at) {
            vcd_.advance(b_.now());
            vcd_.drop_after(tx, at);
            vcd_.change(at, tx, true);
        };
    }
    // Assigning the hook replaces the handler already there, so that one is copied and called
    // first.
    auto itu_pin = b_.itu().on_pin;
    b_.itu().on_pin = [this, itu_pin](unsigned ch, unsigned which, bool driven, bool level, States when) {
        if (itu_pin)
            itu_pin(ch, which, driven, level, when);
        unsigned k = ch * 2 + which;
        if (!driven || k >= tioc_.size())
            return;
        // The wire starts at the level first driven. The order value puts all A outputs before the
        // B outputs: TIOCA4 gets 4, TIOCB0 gets 8.
        if (tioc_[k] == none)
            tioc_[k] = vcd_.wire("itu", std::string(which ? "TIOCB" : "TIOCA") + std::to_string(ch), level,
                                 static_cast<int>(which * 8 + ch));
        vcd_.advance(b_.now());
        vcd_.change(when, tioc_[k], level);
    };
    b_.cpu().on_exception_entry = [this](unsigned v) { entry(v); };
    b_.cpu().on_rte = [this] { rte(); };
    b_.on_chip_reset = [this] { chip_reset(); };
}

void WaveRecorder::port_pins(States t, int port, std::uint8_t pins, std::uint8_t outputs)
{
    auto p = static_cast<std::size_t>(port);
    std::uint8_t before = pins_[p];
    // Pins set from outside (--pin) show even when they keep their level.
    std::uint8_t show = static_cast<std::uint8_t>((outputs | (pins ^ before) | b_.ports().inputs_set(port)) &
                                                  port_table[p].bits);
    pins_[p] = pins;
    vcd_.advance(b_.now());
    for (unsigned bit = 0; bit < 8; ++bit) {
        VcdWriter::Wire& w = pin_wire_[p][bit];
        // A wire made now starts at the level before this report, so the edge that made it appear
        // is still written below: from 0x00 to 0x01, bit 0 starts low and then rises.
        if (w == none) {
            if (!((show >> bit) & 1))
                continue;
            w = vcd_.wire(port_table[p].name, std::string(port_table[p].name) + std::to_string(bit),
                          (before >> bit) & 1, static_cast<int>(bit));
        }
        if (((pins ^ before) >> bit) & 1)
            vcd_.change(t, w, (pins >> bit) & 1);
    }
}

void WaveRecorder::frame(VcdWriter::Wire w, States start, std::uint32_t bits, int count, double bit_states)
{
    vcd_.advance(b_.now());
    // Each time is computed from the start, so rounding does not add up: at 1666.67 states per
    // bit, bits 1, 2 and 3 begin at 1667, 3333 and 5000. Bit 0 of `bits` goes first.
    for (int i = 0; i < count; ++i)
        vcd_.change(start + static_cast<States>(std::llround(i * bit_states)), w, (bits >> i) & 1);
    // After the last bit (a stop bit) the line is idle, high.
    vcd_.change(start + static_cast<States>(std::llround(count * bit_states)), w, true);
}

void WaveRecorder::entry(unsigned v)
{
    if (v >= vector_wire_.size())
        return;
    if (vector_wire_[v] == none)
        vector_wire_[v] = vcd_.wire("interrupts", vector_name(v), false, static_cast<int>(v));
    vcd_.advance(b_.now());
    vcd_.change(b_.now(), vector_wire_[v], true);
    ++depth_[v];
    taken_.push_back(v);
}

void WaveRecorder::rte()
{
    if (taken_.empty())
        return;   // an RTE without an entry the board saw
    unsigned v = taken_.back();
    taken_.pop_back();
    vcd_.advance(b_.now());
    // Returns are matched to the latest entry. A vector entered twice stays high at the first
    // return (2 to 1) and falls at the second (1 to 0).
    if (--depth_[v] == 0)
        vcd_.change(b_.now(), vector_wire_[v], false);
}

void WaveRecorder::chip_reset()
{
    vcd_.advance(b_.now());
    // A nested vector is in the list more than once; clearing its count at the first meeting
    // writes a single fall for it.
    for (unsigned v : taken_)
        if (depth_[v]) {
            depth_[v] = 0;
            vcd_.change(b_.now(), vector_wire_[v], false);
        }
    taken_.clear();
}

} // namespace board
