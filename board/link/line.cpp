#include "line.h"

#include <cmath>

namespace board {

bool frame_received(double sender_baud, double receiver_baud)
{
    if (sender_baud <= 0 || receiver_baud <= 0)
        return false;
    // In sender bit times: the receiver's bit lasts r, sample j lies at
    // (j + 0.5) r, give or take half a base-clock period (r / 32).
    double r = sender_baud / receiver_baud;
    double spread = r / (2.0 * samples_per_bit);
    for (int j = 0; j < frame_bits; ++j) {
        double middle = (j + 0.5) * r;
        if (middle - spread < j || middle + spread > j + 1)
            return false;
    }
    return true;
}

Sampled sample_frame(std::uint8_t byte, double sender_baud, double receiver_baud)
{
    // Bit k of the sent frame: 0 start, 1..8 data (LSB first), 9 stop, then idle.
    auto line_at = [&](double t) -> int {
        long k = static_cast<long>(std::floor(t * sender_baud));
        if (k <= 0)
            return 0;
        if (k <= 8)
            return (byte >> (k - 1)) & 1;
        return 1;
    };
    std::uint8_t got = 0;
    for (int j = 1; j <= 8; ++j)
        got |= static_cast<std::uint8_t>(line_at((j + 0.5) / receiver_baud) << (j - 1));
    bool stop = line_at(9.5 / receiver_baud) == 1;
    return {got, stop};
}

std::uint64_t bit_states(double baud, double clock_hz, int bits)
{
    return static_cast<std::uint64_t>(std::llround(bits * clock_hz / baud));
}

} // namespace board
