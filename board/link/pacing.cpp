#include "pacing.h"

#include "line.h"

#include <algorithm>
#include <sys/prctl.h>

namespace board {

namespace {
constexpr double max_ahead_s = 0.02;          // the longest stretch the board runs ahead of the wall clock
// Sleeps wake late by some tens of microseconds, now and then by far more:
// they are aimed early by the typical lateness (the rare long ones count only
// up to max_counted_ns) and the last few microseconds are waited out.
constexpr std::int64_t max_counted_ns = 60000;
constexpr std::int64_t spin_margin_ns = 60000; // aimed this much earlier still, waited out
constexpr std::int64_t max_spin_ns = 150000;
constexpr long shortest_wait_us = 200; // fast mode, waiting for a time limit
} // namespace

std::int64_t Pacer::now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t Pacer::wall_ns_of(States t) const
{
    double ns = (static_cast<double>(t) - static_cast<double>(sim0_)) * 1e9 / board_.clock_hz();
    return wall0_ns() + static_cast<std::int64_t>(ns);
}

Pacer::Pacer(Board& board, bool realtime)
    : board_(board), realtime_(realtime), wall0_(std::chrono::steady_clock::now()), sim0_(board.now()),
      fast_slice_(static_cast<States>(board.clock_hz() / 50)) // 20 ms simulated
{
    // Wake-ups to the microsecond, not within the default 50 us of slack.
    if (realtime)
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

States Pacer::wall_states() const
{
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    return sim0_ + static_cast<States>(s * board_.clock_hz());
}

States Pacer::half_char() const { return bit_states(board_.sci1_end().baud(), board_.clock_hz(), frame_bits) / 2; }

States Pacer::fifo_states() const { return fifo_bytes * board_.sci1().char_time(); }

void Pacer::idle_time_passes()
{
    if (!idle_ || !board_.time_limited())
        return;
    auto wall = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(wall - idle_since_).count();
    idle_since_ = wall;
    States t = board_.now() + static_cast<States>(s * board_.clock_hz());
    board_.idle_advance(std::min(t, board_.time_limit()));
}

long Pacer::us_until(States t) const
{
    double us = t > board_.now() ? static_cast<double>(t - board_.now()) * 1e6 / board_.clock_hz() : 0;
    return us < shortest_wait_us ? shortest_wait_us : static_cast<long>(us);
}

bool Pacer::stream_over(States last_sent) const
{
    return !board_.sci1().transmitting() &&
           (last_sent == never || board_.now() >= last_sent + board_.sci1().char_time());
}

Board::Run Pacer::run(const States* last_sent)
{
    if (!realtime_) {
        idle_time_passes();
        Board::Run r = board_.run(board_.now() + fast_slice_);
        if (r == Board::Run::idle && !idle_)
            idle_since_ = std::chrono::steady_clock::now();
        idle_ = r == Board::Run::idle;
        return r;
    }
    States w = wall_states();
    board_.idle_advance(w);
    States limit = std::min(std::max(board_.sci1_end().busy_until(), w) + 2 * half_char(),
                            w + static_cast<States>(max_ahead_s * board_.clock_hz()));
    Board::Run r = limit > board_.now() ? board_.run(limit) : Board::Run::limit;
    // A stream to the host: on, one character at a time, while it lasts.
    States stream_limit = w + fifo_states() + 2 * board_.sci1().char_time();
    while (r == Board::Run::limit && !stream_over(last_sent ? *last_sent : never) && board_.now() < stream_limit)
        r = board_.run(std::min(board_.now() + board_.sci1().char_time(), stream_limit));
    return r;
}

void Pacer::thaw()
{
    frozen_ = false;
    wall0_ = std::chrono::steady_clock::now();
    sim0_ = board_.now();
    idle_ = false;
    aim_ns_ = sleep_end_ns_ = -1;
}

void Pacer::catch_up()
{
    if (frozen_)
        return;
    if (realtime_)
        board_.idle_advance(wall_states());
    else
        idle_time_passes();
}

States Pacer::input_time() const { return realtime_ && !frozen_ ? wall_states() : board_.now(); }

States Pacer::output_until() const { return realtime_ && !frozen_ ? wall_states() : never; }

long long Pacer::wait_ns(Board::Run r, States first_due, States last_due, States last_sent)
{
    aim_ns_ = sleep_end_ns_ = -1;
    if (r == Board::Run::ended)
        return 0;
    if (frozen_)
        return -1;
    if (!realtime_) {
        if (r != Board::Run::idle)
            return 0;
        return board_.time_limited() ? us_until(board_.time_limit()) * 1000LL : -1;
    }
    // A byte waiting for the host is due no later than the board's time;
    // the board runs on when it is written. Without one, it runs on once the
    // wall clock is within half a character of it: the lead leaves time to
    // meet a byte due soon to the microsecond.
    States wake = never;
    bool precise = false; // only the last byte of a stream is waited for to the microsecond
    if (first_due != never) {
        // The oldest byte waits a FIFO's worth at most; the last of a stream
        // leaves when due.
        wake = first_due + fifo_states();
        bool over = r == Board::Run::idle ? !board_.sci1().transmitting() : stream_over(last_sent);
        if (over && last_due <= wake) {
            wake = last_due;
            precise = true;
        }
    }
    States next = board_.scheduler().next_time();
    // A CPU asleep has nothing to do before the next event.
    bool asleep = board_.program_running() && board_.cpu().state() == h8::CpuState::sleeping;
    if (wake == never && r != Board::Run::idle) {
        States run_on = asleep && next != never ? std::max(next, board_.now()) : board_.now();
        wake = run_on > half_char() ? run_on - half_char() : 0;
    }
    if (wake == never && board_.time_limited())
        wake = board_.time_limit();
    if (wake == never)
        return -1;
    std::int64_t now = now_ns();
    aim_ns_ = wall_ns_of(wake);
    std::int64_t left = aim_ns_ - now - (precise ? overshoot_ns_ + spin_margin_ns : 0);
    spin_ = precise;
    if (left <= 0)
        return 0; // no sleep to learn from; woke() waits out the rest
    sleep_end_ns_ = now + left;
    return left;
}

bool Pacer::woke(bool timed_out)
{
    if (aim_ns_ < 0 || !timed_out)
        return false;
    std::int64_t now = now_ns();
    if (sleep_end_ns_ >= 0)
        overshoot_ns_ += (std::clamp<std::int64_t>(now - sleep_end_ns_, 0, max_counted_ns) - overshoot_ns_) / 8;
    // Close to the aim: wait out the rest rather than sleep again.
    bool due = spin_ && aim_ns_ - now <= max_spin_ns;
    if (due)
        while (now_ns() < aim_ns_) {
        }
    aim_ns_ = sleep_end_ns_ = -1;
    return due;
}

} // namespace board
