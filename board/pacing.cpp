#include "pacing.h"

#include <algorithm>

namespace board {

namespace {
constexpr long realtime_step_us = 200; // shortest sleep while in step with the wall clock
}

Pacer::Pacer(Board& board, bool realtime)
    : board_(board), realtime_(realtime), wall0_(std::chrono::steady_clock::now()), sim0_(board.now()),
      fast_slice_(static_cast<States>(board.clock_hz() / 50)) // 20 ms simulated
{
}

States Pacer::wall_states() const
{
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    return sim0_ + static_cast<States>(s * board_.clock_hz());
}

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
    return us < realtime_step_us ? realtime_step_us : static_cast<long>(us);
}

Board::Run Pacer::run()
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
    return board_.run(w);
}

void Pacer::catch_up()
{
    if (realtime_)
        board_.idle_advance(wall_states());
    else
        idle_time_passes();
}

long Pacer::wait_us(Board::Run r) const
{
    if (r == Board::Run::ended)
        return 0;
    States next = board_.scheduler().next_time();
    // A CPU asleep in real time has nothing to do before the next event.
    bool asleep = board_.program_running() && board_.cpu().state() == h8::CpuState::sleeping;
    if (r != Board::Run::idle && !(realtime_ && asleep && next != never))
        return realtime_ ? realtime_step_us : 0;
    if (!realtime_)
        return board_.time_limited() ? us_until(board_.time_limit()) : -1;
    // In real time the board wakes for its next event to the microsecond, so
    // that answers leave when their line time is over and not on a
    // millisecond grid.
    if (next == never)
        return board_.time_limited() ? us_until(board_.time_limit()) : -1;
    return us_until(next);
}

} // namespace board
