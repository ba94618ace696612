#include "pacing.h"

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

Board::Run Pacer::run()
{
    if (!realtime_)
        return board_.run(board_.now() + fast_slice_);
    States w = wall_states();
    board_.idle_advance(w);
    return board_.run(w);
}

void Pacer::catch_up()
{
    if (realtime_)
        board_.idle_advance(wall_states());
}

long Pacer::wait_us(Board::Run r) const
{
    if (r != Board::Run::idle)
        return realtime_ ? realtime_step_us : 0;
    // In real time the board wakes for its next event to the microsecond, so
    // that answers leave when their line time is over and not on a
    // millisecond grid.
    States next = board_.scheduler().next_time();
    if (!realtime_ || next == never)
        return -1;
    double us = static_cast<double>(next - board_.now()) * 1e6 / board_.clock_hz();
    return us < realtime_step_us ? realtime_step_us : static_cast<long>(us);
}

} // namespace board
