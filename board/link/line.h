// Asynchronous serial framing between two ends whose bit rates may differ:
// what a receiver at one rate makes of an 8N1 character sent at another.
#pragma once

#include <cstdint>

namespace board {

// The receiver's sampling rule (the SCI's, and a PC UART's alike): it counts
// a base clock of 16 periods a bit, sees the start bit's falling edge within
// one base-clock period, and samples each bit in the middle of its count, so
// that a sample lies within half a base-clock period of the receiver's bit
// middle. A character is received whole when every sample of the 10-bit
// frame (start bit, 8 data bits, stop bit) falls within the sender's own bit,
// wherever in that period the edge was seen; otherwise the receiver sets FER.
constexpr int samples_per_bit = 16;
constexpr int frame_bits = 10;

bool frame_received(double sender_baud, double receiver_baud);

struct Sampled {
    std::uint8_t byte;
    bool stop_ok;
};

// The receiver samples the middle of each of its own bit periods, starting at
// the falling edge of the start bit; the line is idle (1) after the frame.
Sampled sample_frame(std::uint8_t byte, double sender_baud, double receiver_baud);
// States that `bits` bit times take at `baud` with a `clock_hz` system clock.
std::uint64_t bit_states(double baud, double clock_hz, int bits);

} // namespace board
