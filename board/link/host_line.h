// The host's end of SCI1's line: bytes the host wrote travel one character
// time apart to the SCI, bytes the SCI sent are read by the host's receiver
// at the host's rate, and line faults (noise, a dropped byte) act on both.
#pragma once

#include "faults.h"
#include "scheduler.h"
#include "trace.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <random>

namespace board {

// Bit flips on the line, each bit with the same probability.
class LineNoise {
public:
    explicit LineNoise(std::uint64_t seed) : rng_(seed) {}
    // The eight data bits as a receiver sees them, each flipped with
    // probability `rate`.
    std::uint8_t data_bits(std::uint8_t byte, double rate);
    // Whether the start or the stop bit is hit, which loses the frame.
    bool frame_hit(double rate) { return flip(rate) || flip(rate); }

private:
    bool flip(double rate);
    std::mt19937_64 rng_;
};

class HostLine {
public:
    HostLine(Scheduler& sched, Trace& trace, const Faults& faults, double clock_hz);

    // Host to chip. Bytes the host wrote at `baud`: each arrives one
    // character time after the previous one has, the first one character
    // time after `sent_at` (when the line is free then). They wait here, one
    // arrival at a time in the scheduler.
    void send(const std::uint8_t* bytes, std::size_t n, double baud, States sent_at);
    // Host bytes sent that have not arrived yet.
    std::size_t backlog() const { return waiting_.size(); }
    // Sees every byte as the host sent it, when it arrives; returns false
    // when the chip takes no more (power failed).
    std::function<bool(std::uint8_t)> on_arrival;
    // What reaches the SCI's receive pin.
    std::function<void(std::uint8_t, double baud, bool stop_ok)> to_chip;

    // Chip to host: a character the SCI sent at `baud`.
    void from_chip(std::uint8_t byte, double baud);
    std::function<void(std::uint8_t)> to_host;

    void set_host_baud(double baud) { host_baud_ = baud; }
    // The host reads at whatever rate the chip sends (a console).
    void follow_chip_rate(bool on) { follow_chip_ = on; }
    double host_baud() const { return host_baud_; }
    // Bytes from the host counted since the last power-on.
    std::uint64_t host_bytes() const { return host_bytes_; }
    // When the last character sent so far ends on the line.
    States busy_until() const;
    void power_on() { host_bytes_ = 0; }
    // Power is gone: the characters on their way are lost (the scheduler
    // has dropped the next arrival) and no longer hold the line.
    void power_off();

private:
    struct Waiting {
        std::uint8_t byte;
        double baud;
        States char_time;
    };
    void schedule_next(States start);
    void arrive(std::uint8_t byte, double baud);

    Scheduler& sched_;
    Trace& trace_;
    const Faults& faults_;
    double clock_hz_;
    LineNoise noise_;
    double host_baud_ = 9600;
    bool follow_chip_ = false;
    States line_free_ = 0; // when the character on the line (or the last one) ends
    std::deque<Waiting> waiting_;
    States queued_states_ = 0; // line time of waiting_ after the one on the line
    bool on_line_ = false; // the first of waiting_ is scheduled
    std::uint64_t host_bytes_ = 0;
};

} // namespace board
