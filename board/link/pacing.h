// How simulated time relates to the wall clock: as fast as the computer
// allows (slices of simulated time), or in step with the wall clock.
//
// In real time the board runs ahead of the wall clock as far as it can
// without seeing host input late: a host byte read now starts on the line
// when the line is free, so the board may run to one character time past the
// later of the wall clock and the end of the host bytes already on their
// way, but no more than a short stretch ahead, so that host bytes wait on the
// line (and in the host's writes) rather than race through. Bytes for the
// host wait with their due times and are written when the wall clock reaches
// them; in between the server sleeps until the earlier of the next byte due
// and the time the board may run on.
//
// A stream of bytes to the host is handed on in groups of up to a FIFO's
// worth, as a PC UART's receive FIFO does, which saves a wake-up per byte:
// while SCI1 keeps sending, the board runs ahead by up to that many
// characters (a host byte written meanwhile arrives up to that much late),
// and a byte waits at most that long. The last byte of a stream, after which
// the transmitter falls idle, is written when it is due.
#pragma once

#include "board.h"

#include <chrono>

namespace board {

class Pacer {
public:
    Pacer(Board& board, bool realtime);

    // One turn of the server: runs the board for a slice, or as far ahead
    // of the wall clock as it may go; `last_sent`: when the last byte to the
    // host was due (read again as the board sends more).
    Board::Run run(const States* last_sent = nullptr);
    // Before host bytes reach the board: in real time the board first catches
    // up with the wall clock, so that they arrive when they were written.
    void catch_up();
    // The simulated time of host bytes read now.
    States input_time() const;
    // Bytes for the host due by this simulated time may be written now.
    States output_until() const;
    // Nanoseconds to wait for input after a turn that ended with `r`, with
    // the bytes for the host due from `first_due` to `last_due`; -1: until
    // input comes. Aimed a little early, by what the sleeps have overshot
    // lately.
    long long wait_ns(Board::Run r, States first_due, States last_due, States last_sent = never);
    // Bytes to the host a stream hands on at a time.
    static constexpr int fifo_bytes = 16;
    // After the wait: `timed_out` when nothing came. Learns how late the
    // sleep woke, and waits out the last microseconds to the aim. True when
    // the aim was a byte to be written to the microsecond, now due.
    bool woke(bool timed_out);
    // The wait without bytes for the host waiting, in microseconds.
    long wait_us(Board::Run r)
    {
        long long ns = wait_ns(r, never, never, never);
        return ns < 0 ? -1 : static_cast<long>((ns + 999) / 1000);
    }
    // While simulated time stands still (a debugger holds the CPU): host
    // input arrives at the board's time, bytes for the host go at once.
    // thaw() starts the pacing again from the moment it is called.
    void freeze() { frozen_ = true; }
    void thaw();
    // The simulated time and the wall clock's (monotonic ns) at the start.
    States sim0() const { return sim0_; }
    std::int64_t wall0_ns() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(wall0_.time_since_epoch()).count();
    }

private:
    States wall_states() const;
    States half_char() const;
    States fifo_states() const;
    // The stream to the host is over: the transmitter has been idle for a
    // character time since the last byte (the firmware waits for TEND between
    // bytes, so a moment's idleness does not end it), or the board idles.
    bool stream_over(States last_sent) const;
    static std::int64_t now_ns();
    std::int64_t wall_ns_of(States t) const;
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
    std::int64_t aim_ns_ = -1;       // the wall time the last wait aimed at
    std::int64_t sleep_end_ns_ = -1; // when that sleep was to end
    std::int64_t overshoot_ns_ = 0;  // how late sleeps wake, lately
    bool spin_ = false;              // the aim is to be met to the microsecond
    bool idle_ = false;
    bool frozen_ = false;
    std::chrono::steady_clock::time_point idle_since_;
};

} // namespace board
