// Asynchronous serial framing between two ends whose bit rates may differ:
// what a receiver at one rate makes of an 8N1 character sent at another.
#pragma once

#include <cstdint>

namespace board {

// Rates further apart than this lose the character (framing error); the
// sampling point drifts by half a bit over a 10-bit character at about 5 %,
// and real receivers give up earlier.
constexpr double rate_tolerance = 0.03;

struct Sampled {
    std::uint8_t byte;
    bool stop_ok;
};

bool rates_match(double sender_baud, double receiver_baud);
// The receiver samples the middle of each of its own bit periods, starting at
// the falling edge of the start bit; the line is idle (1) after the frame.
Sampled sample_frame(std::uint8_t byte, double sender_baud, double receiver_baud);
// States that `bits` bit times take at `baud` with a `clock_hz` system clock.
std::uint64_t bit_states(double baud, double clock_hz, int bits);

} // namespace board
