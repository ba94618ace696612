// What --vcd records: it hooks into the chip's modules and writes their
// pins as wires of a VcdWriter.
//   P1 ... PB    a wire per port pin ("PB0") that is ever an output, changes
//                level or is set from outside (--pin); the level on the pin
//   sci0, sci1   TxD0/RxD0, TxD1/RxD1: every frame bit by bit at its rate
//                (RxD: as the other end sent it, 8N1)
//   itu          TIOCA0 ... TIOCB4: a compare-match output, once the ITU
//                drives it
//   interrupts   a wire per vector taken ("IMIA0", "TRAP2"), high from the
//                entry to its RTE
#pragma once

#include "board.h"
#include "vcd_writer.h"

#include <array>
#include <vector>

namespace board {

class WaveRecorder {
public:
    // Hooks into the board (before --pin is applied, so that those pins show).
    WaveRecorder(Board& board, VcdWriter& vcd);
    WaveRecorder(const WaveRecorder&) = delete;
    WaveRecorder& operator=(const WaveRecorder&) = delete;

    // Name of an exception vector ("IMIA0", "vec50" where the chip has none).
    static std::string vector_name(unsigned vector);

private:
    static constexpr VcdWriter::Wire none = ~0u;
    void port_pins(States t, int port, std::uint8_t pins, std::uint8_t outputs);
    void frame(VcdWriter::Wire w, States start, std::uint32_t bits, int count, double bit_states);
    void entry(unsigned vector);
    void rte();
    void chip_reset();

    Board& b_;
    VcdWriter& vcd_;
    std::array<std::uint8_t, port_count> pins_{};
    std::array<std::array<VcdWriter::Wire, 8>, port_count> pin_wire_{};
    VcdWriter::Wire txd_[2], rxd_[2];
    std::array<VcdWriter::Wire, 10> tioc_{};   // channel * 2 + (0 A, 1 B)
    std::array<VcdWriter::Wire, 64> vector_wire_{};
    std::array<unsigned, 64> depth_{};         // entries not yet returned from
    std::vector<unsigned> taken_;              // the vectors being served, innermost last
};

} // namespace board
