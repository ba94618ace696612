#include "sci.h"

#include "line.h"

namespace board {

namespace {
constexpr Register registers[] = {
    // name  offset size reset read-mask counts source
    {"SMR", 0, 1, 0x00, 0xFF, false, "checked"},
    {"BRR", 1, 1, 0xFF, 0xFF, false, "checked"},
    {"SCR", 2, 1, 0x00, 0xFF, false, "checked"},
    {"TDR", 3, 1, 0xFF, 0xFF, false, "checked"},
    {"SSR", 4, 1, 0x84, 0xFF, false, "checked"},
    {"RDR", 5, 1, 0x00, 0xFF, false, "checked"},
};
} // namespace

const RegisterTable sci_registers = table_of(registers);

Sci::Sci(Scheduler& sched, Trace& trace, std::string name, std::uint8_t base, double clock_hz,
         InterruptController& intc, unsigned first_vector)
    : sched_(sched), trace_(trace), name_(std::move(name)), base_(base), clock_hz_(clock_hz), intc_(intc),
      first_vector_(first_vector)
{
}

// ERI, RXI, TXI and TEI as four request lines.
void Sci::update_interrupts()
{
    bool rie = scr_ & scr::RIE;
    std::uint64_t lines = (rie && (ssr_ & ssr::errors) ? 1u : 0u) | (rie && (ssr_ & ssr::RDRF) ? 2u : 0u) |
                          ((scr_ & scr::TIE) && (ssr_ & ssr::TDRE) ? 4u : 0u) |
                          ((scr_ & scr::TEIE) && (ssr_ & ssr::TEND) ? 8u : 0u);
    intc_.set_requests(std::uint64_t(0xF) << first_vector_, lines << first_vector_);
}

void Sci::reset()
{
    if (tx_busy_) {
        sched_.cancel(tx_event_);
        if (on_txd_idle)
            on_txd_idle(sched_.now());
    }
    smr_ = 0;
    brr_ = 0xFF;
    scr_ = 0;
    tdr_ = 0xFF;
    ssr_ = 0x84;
    rdr_ = 0;
    read_ones_ = 0;
    tx_busy_ = false;
    update_interrupts();
}

States Sci::bit_time() const
{
    unsigned n = smr_ & smr::CKS;
    // B = phi / (64 * 2^(2n-1) * (N+1)): 32 * 4^n * (N+1) states per bit.
    return (States{32} << (2 * n)) * (brr_ + 1u);
}

double Sci::baud() const { return clock_hz_ / static_cast<double>(bit_time()); }

int Sci::frame_bits() const
{
    int bits = 1 + ((smr_ & smr::CHR) ? 7 : 8) + 1;
    if (smr_ & smr::PE)
        ++bits;
    if (smr_ & smr::MP)
        ++bits;
    if (smr_ & smr::STOP)
        ++bits; // the second one
    return bits;
}

States Sci::char_time() const { return bit_time() * static_cast<States>(frame_bits()); }

std::uint8_t Sci::peek(int reg) const
{
    switch (reg) {
    case SMR: return smr_;
    case BRR: return brr_;
    case SCR: return scr_;
    case TDR: return tdr_;
    case SSR: return ssr_;
    case RDR: return rdr_;
    default: return 0xFF;
    }
}

std::uint8_t Sci::read_reg(int reg)
{
    if (reg == SSR)
        read_ones_ |= ssr_ & (ssr::TDRE | ssr::RDRF | ssr::errors);
    return peek(reg);
}

void Sci::write_reg(int reg, std::uint8_t v)
{
    switch (reg) {
    case SMR:
        smr_ = v;
        trace_.log(sched_.now(), name_.c_str(), "SMR 0x%02x", v);
        break;
    case BRR:
        brr_ = v;
        trace_.log(sched_.now(), name_.c_str(), "BRR %u (%.0f baud)", v, baud());
        break;
    case SCR: {
        std::uint8_t old = scr_;
        scr_ = v;
        trace_.log(sched_.now(), name_.c_str(), "SCR 0x%02x", v);
        if ((old & scr::TE) && !(v & scr::TE)) {
            // Disabling the transmitter drops the character being sent.
            if (tx_busy_) {
                sched_.cancel(tx_event_);
                if (on_txd_idle)
                    on_txd_idle(sched_.now());
            }
            tx_busy_ = false;
            ssr_ |= ssr::TDRE | ssr::TEND;
        } else if (!(old & scr::TE) && (v & scr::TE) && !(ssr_ & ssr::TDRE)) {
            start_transmit();
        }
        break;
    }
    case TDR:
        tdr_ = v;
        break;
    case SSR: {
        // A flag clears when 0 is written after it was read as 1; writing 1
        // changes nothing. TEND and MPB are read-only, MPBT is plain.
        std::uint8_t clearable = read_ones_ & ssr_ & static_cast<std::uint8_t>(~v) &
                                 (ssr::TDRE | ssr::RDRF | ssr::errors);
        ssr_ &= static_cast<std::uint8_t>(~clearable);
        read_ones_ &= static_cast<std::uint8_t>(~clearable);
        ssr_ = static_cast<std::uint8_t>((ssr_ & ~ssr::MPBT) | (v & ssr::MPBT));
        if (clearable & ssr::TDRE) {
            ssr_ &= static_cast<std::uint8_t>(~ssr::TEND);
            if ((scr_ & scr::TE) && !tx_busy_)
                start_transmit();
        }
        break;
    }
    default:
        break; // RDR is read-only
    }
    update_interrupts();
}

void Sci::start_transmit()
{
    // TDR moves into the shift register at once; TDRE shows it is free again.
    tsr_ = tdr_;
    tx_busy_ = true;
    if (on_txd)
        on_txd(sched_.now(), tx_frame(), frame_bits(), static_cast<double>(bit_time()));
    ssr_ |= ssr::TDRE;
    read_ones_ &= static_cast<std::uint8_t>(~ssr::TDRE);
    tx_event_ = sched_.after(char_time(), [this] { end_transmit(); });
    update_interrupts();
}

std::uint32_t Sci::tx_frame() const
{
    // Start bit 0, the data bits from bit 0 on, parity, the multiprocessor
    // bit, stop bits 1.
    int data = (smr_ & smr::CHR) ? 7 : 8;
    std::uint32_t bits = std::uint32_t(tsr_ & ((1u << data) - 1)) << 1;
    int n = 1 + data;
    if (smr_ & smr::PE) {
        int ones = 0;
        for (int b = 0; b < data; ++b)
            ones += (tsr_ >> b) & 1;
        bool odd = smr_ & smr::OE;
        if ((ones % 2 == 1) != odd)   // makes the count of ones even (odd with OE)
            bits |= 1u << n;
        ++n;
    }
    if (smr_ & smr::MP) {
        if (ssr_ & ssr::MPBT)
            bits |= 1u << n;
        ++n;
    }
    for (; n < frame_bits(); ++n)
        bits |= 1u << n;
    return bits;
}

void Sci::end_transmit()
{
    tx_busy_ = false;
    // What an 8N1 receiver reads: in 7-bit mode the parity bit (or the stop
    // bit) takes the place of data bit 7.
    std::uint8_t byte = tsr_;
    if (smr_ & smr::CHR) {
        int high = 1;
        if (smr_ & smr::PE) {
            int ones = 0;
            for (int b = 0; b < 7; ++b)
                ones += (tsr_ >> b) & 1;
            high = (ones % 2) != ((smr_ & smr::OE) ? 1 : 0);
        }
        byte = static_cast<std::uint8_t>((tsr_ & 0x7F) | (high << 7));
    }
    trace_.log(sched_.now(), name_.c_str(), "tx 0x%02x", byte);
    if (on_transmit)
        on_transmit(byte, baud());
    if (!(ssr_ & ssr::TDRE) && (scr_ & scr::TE)) {
        start_transmit();
    } else {
        ssr_ |= ssr::TEND;
        update_interrupts();
        if (on_transmit_end)
            on_transmit_end();
    }
}

void Sci::line_receive(std::uint8_t byte, double sender_baud, bool stop_ok)
{
    if (on_rxd) {
        double char_states = static_cast<double>(bit_states(sender_baud, clock_hz_, 10));
        std::uint32_t frame = std::uint32_t(byte) << 1 | (stop_ok ? 1u << 9 : 0);
        on_rxd(sched_.now() - static_cast<States>(char_states), frame, 10, char_states / 10);
    }
    if (tap && tap(byte, sender_baud))
        return;
    const char* name = name_.c_str();
    if (!(scr_ & scr::RE)) {
        trace_.log(sched_.now(), name, "rx 0x%02x lost: receiver off", byte);
        return;
    }
    if (ssr_ & ssr::errors) {
        trace_.log(sched_.now(), name, "rx 0x%02x lost: error flags 0x%02x set", byte,
                   ssr_ & ssr::errors);
        return;
    }
    double own = baud();
    Sampled got = sample_frame(byte, sender_baud, own);
    // The other end sends 8N1. In 7-bit mode its eighth data bit stands where
    // this receiver expects parity or the stop bit; with parity in 8-bit mode
    // its stop bit is taken as the parity bit, and the idle line as stop bit.
    bool seven = smr_ & smr::CHR, parity = smr_ & smr::PE, odd = smr_ & smr::OE;
    std::uint8_t value = seven ? static_cast<std::uint8_t>(got.byte & 0x7F) : got.byte;
    int after_data = seven ? (got.byte >> 7) & 1 : (got.stop_ok ? 1 : 0);
    bool stop = stop_ok && (seven ? (parity ? got.stop_ok : after_data == 1) : (parity || got.stop_ok));
    bool parity_error = false;
    if (parity) {
        int ones = after_data;
        for (int b = 0; b < (seven ? 7 : 8); ++b)
            ones += (value >> b) & 1;
        parity_error = (ones % 2 == 1) != odd;
    }
    bool framing = !stop || !frame_received(sender_baud, own);
    if (framing || parity_error) {
        rdr_ = value;
        if (framing)
            ssr_ |= ssr::FER;
        if (parity_error)
            ssr_ |= ssr::PER;
        trace_.log(sched_.now(), name, "rx 0x%02x%s%s: read as 0x%02x, line %.0f baud, SCI %.0f baud", byte,
                   framing ? " FER" : "", parity_error ? " PER" : "", value, sender_baud, own);
    } else if (ssr_ & ssr::RDRF) {
        ssr_ |= ssr::ORER;
        trace_.log(sched_.now(), name, "rx 0x%02x ORER: RDR still full", byte);
    } else {
        rdr_ = value;
        ssr_ |= ssr::RDRF;
        trace_.log(sched_.now(), name, "rx 0x%02x", value);
    }
    update_interrupts();
    if (on_receive)
        on_receive();
}

} // namespace board
