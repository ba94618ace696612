// A serial communication interface channel in asynchronous mode: SMR, BRR,
// SCR, TDR, SSR, RDR with their reset values, the receive and transmit shift
// registers, and the status flags with the chip's clearing rules.
#pragma once

#include "intc.h"
#include "registers.h"
#include "scheduler.h"

#include "cpu/bus.h"
#include "trace.h"

#include <cstdint>
#include <functional>
#include <string>

namespace board {

namespace ssr {
constexpr std::uint8_t TDRE = 0x80, RDRF = 0x40, ORER = 0x20, FER = 0x10, PER = 0x08,
                       TEND = 0x04, MPB = 0x02, MPBT = 0x01;
constexpr std::uint8_t errors = ORER | FER | PER;
} // namespace ssr
namespace smr {
// Clocked mode, 7-bit characters, parity on, odd parity, two stop bits,
// multiprocessor format, clock select (phi / 4^n).
constexpr std::uint8_t CA = 0x80, CHR = 0x40, PE = 0x20, OE = 0x10, STOP = 0x08, MP = 0x04, CKS = 0x03;
} // namespace smr
namespace scr {
constexpr std::uint8_t TIE = 0x80, RIE = 0x40, TE = 0x20, RE = 0x10, TEIE = 0x04;
}

// SMR ... RDR from the channel's first address (0xFFFFB0 SCI0, 0xFFFFB8 SCI1).
extern const RegisterTable sci_registers;

class Sci : public h8::Device {
public:
    enum Reg { SMR = 0, BRR = 1, SCR = 2, TDR = 3, SSR = 4, RDR = 5 };

    // `base` is the low address byte of SMR (0xB0 for SCI0, 0xB8 for SCI1);
    // `first_vector` that of ERI (RXI, TXI, TEI follow), whose request lines
    // go to `intc`.
    Sci(Scheduler& sched, Trace& trace, std::string name, std::uint8_t base, double clock_hz,
        InterruptController& intc, unsigned first_vector);

    void reset();
    std::uint8_t read8(std::uint32_t addr) override { return read_reg(offset(addr)); }
    void write8(std::uint32_t addr, std::uint8_t value) override { write_reg(offset(addr), value); }
    std::uint8_t read_reg(int reg);
    void write_reg(int reg, std::uint8_t value);
    // Register contents without the side effects of a CPU read.
    std::uint8_t peek(int reg) const;

    // A character from the other end has been completely received now, sent
    // at `sender_baud` (8N1).
    void line_receive(std::uint8_t byte, double sender_baud, bool stop_ok = true);

    double baud() const;
    States bit_time() const;  // states per bit
    States char_time() const; // states per character in the current format
    bool transmitting() const { return tx_busy_; }
    void set_clock_hz(double hz) { clock_hz_ = hz; }

    // Sees every arriving character before the receiver; returning true
    // consumes it (the boot ROM measures the rate on the raw line).
    std::function<bool(std::uint8_t, double)> tap;
    std::function<void()> on_receive;                       // a character was taken in
    std::function<void(std::uint8_t, double)> on_transmit;  // a character left, at that rate
    std::function<void()> on_transmit_end;                  // TEND became 1
    // Waveforms of the pins: a frame on TxD (from start_transmit) or RxD
    // (the other end's 8N1 frame, once it has arrived) from `start`, `count`
    // bits from bit 0 (the start bit) on, each `bit_states` long; on_txd_idle:
    // the frame being sent was dropped (TE cleared), the line is idle from `at`.
    std::function<void(States start, std::uint32_t bits, int count, double bit_states)> on_txd, on_rxd;
    std::function<void(States at)> on_txd_idle;

private:
    int offset(std::uint32_t addr) const { return static_cast<int>((addr - base_) & 0xFF); }
    void update_interrupts();
    void start_transmit();
    void end_transmit();
    int frame_bits() const;
    std::uint32_t tx_frame() const;   // the bits of tsr_'s frame, start bit first

    Scheduler& sched_;
    Trace& trace_;
    std::string name_;
    std::uint8_t base_;
    double clock_hz_;
    InterruptController& intc_;
    unsigned first_vector_;

    std::uint8_t smr_ = 0, brr_ = 0xFF, scr_ = 0, tdr_ = 0xFF, ssr_ = 0x84, rdr_ = 0;
    std::uint8_t read_ones_ = 0; // flags read as 1 since they were last cleared
    bool tx_busy_ = false;
    std::uint8_t tsr_ = 0;
    Scheduler::Id tx_event_ = 0;
};

} // namespace board
