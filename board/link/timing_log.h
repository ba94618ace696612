// A record of the server's timing for pacing measurements: each byte
// written to the host with its simulated due time, and each read of host
// bytes. Kept in memory and written at the end, so that recording costs
// the run next to nothing.
#pragma once

#include "scheduler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace board {

class TimingLog {
public:
    bool enabled() const { return enabled_; }
    void enable() { enabled_ = true; }
    // How simulated time maps onto the wall clock (monotonic nanoseconds).
    void set_origin(double clock_hz, States sim0, std::int64_t wall0_ns);
    // A byte to the host that was due at simulated time `due`, a character
    // of `char_states` at the SCI's rate, written at `wall_ns`.
    void wrote(States due, States char_states, std::int64_t wall_ns);
    // `n` host bytes at `baud` read at `wall_ns` (simulated time `sim`),
    // the last of them arriving at simulated time `arrival`.
    void read(std::size_t n, double baud, States sim, States arrival, std::int64_t wall_ns);
    // Writes the log: a header line "clock HZ SIM0 WALL0_NS", then lines
    // "w DUE CHAR_STATES WALL_NS" and "r N BAUD SIM ARRIVAL WALL_NS".
    bool save(const std::string& path) const;

private:
    struct Entry {
        char kind;
        std::uint32_t n;
        double baud;
        States a, b;
        std::int64_t wall_ns;
    };
    bool enabled_ = false;
    double clock_hz_ = 0;
    States sim0_ = 0;
    std::int64_t wall0_ns_ = 0;
    std::vector<Entry> entries_;
};

} // namespace board
