/*
 * Plays the boot ROM's side of the dialogue as a state machine that SCI1's callbacks drive, with
 * phase_ deciding what the next byte means. While it waits for synchronisation, raw_frame() sees
 * the characters with their baud rate; after that received() fetches bytes from SCI1's registers
 * and take() moves the phase on. Answers pass through the queue out_, which send() fills and
 * transmitted() drains one byte at a time. What must wait for the last answer, starting the
 * program or going back to synchronisation, is kept in two flags and done once the queue is empty.
 */
#include "boot_rom.h"

#include <cmath>

namespace board {

// Solves baud = clock / (32 * (n + 1)) for n. At 16 MHz and 9600 baud the quotient is 52.08,
// rounded to 52, so n is 51. The result is held to 0-255, the range of the 8-bit register, so
// rates out of reach get the closest end.
std::uint8_t nearest_brr(double baud, double clock_hz)
{
    long n = std::lround(clock_hz / (32.0 * baud)) - 1;
    if (n < 0)
        n = 0;
    if (n > 255)
        n = 255;
    return static_cast<std::uint8_t>(n);
}

BootRom::BootRom(Scheduler& sched, Trace& trace, Sci& sci1, Ram& ram, Flash& flash)
    : sched_(sched), trace_(trace), sci_(sci1), ram_(ram), flash_(flash)
{
}

void BootRom::start(double clock_hz)
{
    clock_hz_ = clock_hz;
    phase_ = Phase::sync;
    out_.clear();
    start_after_send_ = sync_after_send_ = false;
    sci_.tap = [this](std::uint8_t b, double baud) { return raw_frame(b, baud); };
    sci_.on_receive = [this] { received(); };
    sci_.on_transmit_end = [this] { transmitted(); };
    trace_.log(sched_.now(), "boot", "waiting for 0x00 bytes%s", silent ? " (fault: silent)" : "");
}

void BootRom::stop()
{
    // The erase event is pending only in this phase. Left on the scheduler, it would call
    // erase_done() and send an answer after the power loss or reset.
    if (phase_ == Phase::erasing)
        sched_.cancel(erase_event_);
    phase_ = Phase::off;
    sci_.tap = nullptr;
    sci_.on_receive = nullptr;
    sci_.on_transmit_end = nullptr;
    out_.clear();
}

bool BootRom::raw_frame(std::uint8_t byte, double baud)
{
    if (phase_ != Phase::sync)
        return false;
    // Other characters are swallowed without an answer, and the phase stays at sync for the next
    // 0x00.
    if (silent || byte != 0x00)
        return true;
    // The low period of a 0x00 character (start bit and eight data bits) gives the rate.
    std::uint8_t brr = nearest_brr(baud, clock_hz_);
    // The transmitter and receiver are off while mode and rate change, and must be on again before
    // send() below.
    sci_.write_reg(Sci::SCR, 0x00);
    sci_.write_reg(Sci::SMR, 0x00);
    sci_.write_reg(Sci::BRR, brr);
    sci_.write_reg(Sci::SCR, scr::TE | scr::RE);
    trace_.log(sched_.now(), "boot", "rate measured: %.0f baud, BRR1 %u", baud, brr);
    phase_ = Phase::request;
    send(0x00);
    return true;
}

void BootRom::received()
{
    std::uint8_t status = sci_.read_reg(Sci::SSR);
    // A character with a receive error is dropped without a change of phase, so the host gets no
    // echo for it.
    if (status & ssr::errors) {
        trace_.log(sched_.now(), "boot", "receive error 0x%02x cleared", status & ssr::errors);
        sci_.write_reg(Sci::SSR, static_cast<std::uint8_t>(status & ~ssr::errors));
        return;
    }
    if (!(status & ssr::RDRF))
        return;
    std::uint8_t byte = sci_.read_reg(Sci::RDR);
    sci_.write_reg(Sci::SSR, static_cast<std::uint8_t>(sci_.read_reg(Sci::SSR) & ~ssr::RDRF));
    take(byte);
}

void BootRom::take(std::uint8_t byte)
{
    switch (phase_) {
    case Phase::request:
        if (byte == 0x55) {
            trace_.log(sched_.now(), "boot", "request 0x55: answering 0xAA");
            phase_ = Phase::size_high;
            send(0xAA);
        }
        break;
    case Phase::size_high:
        // The high byte comes first: 0x01 and then 0x40 make 0x0140, 320 bytes.
        size_ = static_cast<std::uint16_t>(byte << 8);
        phase_ = Phase::size_low;
        send(byte);
        break;
    case Phase::size_low:
        size_ = static_cast<std::uint16_t>(size_ | byte);
        if (size_ == 0 || size_ > boot_max_program) {
            trace_.log(sched_.now(), "boot", "size %u refused (1 to %u fit): answering 0xFF", size_,
                       boot_max_program);
            send(0xFF);
            sync_after_send_ = true;
            // In this phase take() ignores whatever the host still sends, until the 0xFF is out
            // and synchronisation starts again.
            phase_ = Phase::answering;
            break;
        }
        trace_.log(sched_.now(), "boot", "size %u", size_);
        count_ = 0;
        phase_ = Phase::program;
        send(byte);
        break;
    case Phase::program:
        if (store)
            store(boot_load_address + count_, byte);
        else
            ram_.write8(boot_load_address + count_, byte);
        ++count_;
        send(byte);
        if (count_ == size_) {
            // Blankness is judged once, here, and captured for the event. Blank flash still goes
            // through the scheduler, with a delay of 0, and erase_fails gives the 0xFF answer even
            // then.
            bool blank = flash_.blank();
            States t = blank ? 0 : erase_states;
            trace_.log(sched_.now(), "boot", "program received; %s",
                       blank ? "flash already blank, no erase" : "erasing flash");
            phase_ = Phase::erasing;
            erase_event_ = sched_.after(t, [this, blank] {
                if (!blank && !erase_fails)
                    flash_.erase();
                erase_done();
            });
        }
        break;
    default:
        break; // further 0x00 of the synchronisation blocks, or bytes after the end
    }
}

void BootRom::erase_done()
{
    if (erase_fails) {
        trace_.log(sched_.now(), "boot", "erase failed (fault): answering 0xFF");
        phase_ = Phase::answering;
        sync_after_send_ = true;
        send(0xFF);
        return;
    }
    trace_.log(sched_.now(), "boot", "erase done: answering 0xAA");
    phase_ = Phase::answering;
    start_after_send_ = true;
    send(0xAA);
}

void BootRom::send(std::uint8_t byte)
{
    out_.push_back(byte);
    // Starts the transmitter only if it is idle and nothing was queued before; otherwise
    // transmitted() sends the byte in its turn, which keeps the order.
    if (!sci_.transmitting() && out_.size() == 1)
        transmit_next();
}

void BootRom::transmit_next()
{
    if (out_.empty())
        return;
    sci_.write_reg(Sci::TDR, out_.front());
    out_.pop_front();
    std::uint8_t status = sci_.read_reg(Sci::SSR);
    // TDR is filled first, because clearing TDRE tells the transmitter that a new byte is there.
    sci_.write_reg(Sci::SSR, static_cast<std::uint8_t>(status & ~ssr::TDRE));
}

void BootRom::transmitted()
{
    if (!out_.empty()) {
        transmit_next();
        return;
    }
    if (start_after_send_) {
        start_after_send_ = false;
        phase_ = Phase::started;
        trace_.log(sched_.now(), "boot", "starting program at 0x%06x", boot_load_address);
        sci_.tap = nullptr;
        sci_.on_receive = nullptr;
        sci_.on_transmit_end = nullptr;
        if (on_start_program)
            on_start_program(boot_load_address);
    } else if (sync_after_send_) {
        sync_after_send_ = false;
        restart_sync("back to waiting for 0x00 bytes");
    }
}

// The callbacks stay attached, so the next 0x00 measures the rate afresh and the host may return
// at another speed.
void BootRom::restart_sync(const char* why)
{
    trace_.log(sched_.now(), "boot", "%s", why);
    phase_ = Phase::sync;
}

} // namespace board
