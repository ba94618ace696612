// How simulated time relates to the wall clock: as fast as the computer
// allows (slices of simulated time), or in step with the wall clock.
#pragma once

#include "board.h"

#include <chrono>

namespace board {

class Pacer {
public:
    Pacer(Board& board, bool realtime);

    // One turn of the server: runs the board for a slice, or up to the wall
    // clock's time.
    Board::Run run();
    // Before host bytes reach the board: in real time the board first catches
    // up with the wall clock, so that they arrive when they were written.
    void catch_up();
    // Microseconds to wait for input after a turn that ended with `r`; -1:
    // until input comes.
    long wait_us(Board::Run r) const;
    // The simulated time and the wall clock's (monotonic ns) at the start.
    States sim0() const { return sim0_; }
    std::int64_t wall0_ns() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(wall0_.time_since_epoch()).count();
    }

private:
    States wall_states() const;
    // Fast mode with a time limit: the time the board waited idle counts,
    // at the wall clock's pace, so that a program that only waits still
    // reaches its limit.
    void idle_time_passes();
    long us_until(States t) const;

    Board& board_;
    bool realtime_;
    std::chrono::steady_clock::time_point wall0_;
    States sim0_;
    States fast_slice_;
    bool idle_ = false;
    std::chrono::steady_clock::time_point idle_since_;
};

} // namespace board
