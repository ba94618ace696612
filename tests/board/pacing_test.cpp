// The pace of simulated time: slices as fast as the computer allows, or in
// step with the wall clock, never further ahead of it than a short stretch,
// and a byte for the host not written before it is due.
#include "pacing.h"

#include "board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

using board::Board;
using board::BoardConfig;
using board::never;
using board::Pacer;
using board::States;
using board::Trace;

namespace {

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A board whose CPU counts in a loop in RAM (inc.l #1,er0; bra .-4): it
// always has work. Without it the boot ROM waits for a host.
struct SpinningBoard {
    Trace trace;
    Board board{BoardConfig{}, trace};
    explicit SpinningBoard(bool spin = true)
    {
        board.power_on();
        if (spin) {
            const std::uint8_t loop[] = {0x0B, 0x70, 0x40, 0xFC};
            for (unsigned i = 0; i < sizeof loop; ++i)
                board.bus().poke(0xFFF300 + i, loop[i]);
            board.start_program(0xFFF300);
        }
    }
    double clock() const { return board.clock_hz(); }
};

States states_of_ns(double clock_hz, std::int64_t ns) { return static_cast<States>(static_cast<double>(ns) * clock_hz / 1e9); }

TEST(Pacer, FastModeRunsSlicesAndWaitsOnlyWhenIdle)
{
    SpinningBoard b;
    Pacer pacer(b.board, false);
    States before = b.board.now();
    EXPECT_EQ(pacer.run(), Board::Run::limit);
    EXPECT_EQ(b.board.now() - before, static_cast<States>(b.clock() / 50)) << "a slice is 20 ms simulated";
    EXPECT_EQ(pacer.wait_ns(Board::Run::limit, never, never), 0);
    EXPECT_EQ(pacer.wait_ns(Board::Run::idle, never, never), -1) << "idle: until input comes";
    EXPECT_EQ(pacer.input_time(), b.board.now());
    EXPECT_EQ(pacer.output_until(), never);
}

TEST(Pacer, FastModeWithTheBootRomWaitingIsIdle)
{
    SpinningBoard b(false);
    Pacer pacer(b.board, false);
    EXPECT_EQ(pacer.run(), Board::Run::idle);
    EXPECT_EQ(pacer.wait_ns(Board::Run::idle, never, never), -1);
}

// Whatever the load, the board is never more than the stretch (20 ms) and
// a couple of character times ahead of the wall clock, and never behind it
// after a turn.
TEST(Pacer, RealTimeStaysWithinAShortStretchOfTheWallClock)
{
    SpinningBoard b;
    Pacer pacer(b.board, true);
    const States char_states = static_cast<States>(b.clock() * 10 / 9600);
    for (int turn = 0; turn < 50; ++turn) {
        std::int64_t before = now_ns();
        pacer.run();
        std::int64_t after = now_ns();
        States wall_before = pacer.sim0() + states_of_ns(b.clock(), before - pacer.wall0_ns());
        States wall_after = pacer.sim0() + states_of_ns(b.clock(), after - pacer.wall0_ns());
        ASSERT_GE(b.board.now(), wall_before) << "turn " << turn << ": behind the wall clock";
        ASSERT_LE(b.board.now(), wall_after + static_cast<States>(0.02 * b.clock()) + 2 * char_states)
            << "turn " << turn << ": too far ahead";
        long long wait = pacer.wait_ns(Board::Run::limit, never, never);
        ASSERT_GE(wait, 0);
        ASSERT_LE(wait, 20'000'000 + 2'000'000LL);
        timespec t = {0, static_cast<long>(wait)};
        nanosleep(&t, nullptr);
        pacer.woke(true);
    }
}

TEST(Pacer, RealTimeWritesTheLastByteNotBeforeItIsDue)
{
    SpinningBoard b(false); // the boot ROM waits: nothing is sent
    Pacer pacer(b.board, true);
    for (int k = 0; k < 20; ++k) {
        pacer.run();
        States due = pacer.output_until() + static_cast<States>(0.002 * b.clock()); // 2 ms on
        std::int64_t due_ns = pacer.wall0_ns() + static_cast<std::int64_t>((due - pacer.sim0()) * 1e9 / b.clock());
        long long wait = pacer.wait_ns(Board::Run::idle, due, due);
        ASSERT_GE(wait, 0);
        ASSERT_LE(now_ns() + wait, due_ns) << "the sleep aims past the byte";
        timespec t = {0, static_cast<long>(wait)};
        nanosleep(&t, nullptr);
        EXPECT_TRUE(pacer.woke(true));
        EXPECT_GE(now_ns(), due_ns) << "written before it is due";
        EXPECT_GE(pacer.output_until(), due);
    }
}

TEST(Pacer, FrozenTimeTakesInputAtTheBoardsTimeAndWaitsForIt)
{
    SpinningBoard b;
    Pacer pacer(b.board, true);
    pacer.run();
    pacer.freeze();
    EXPECT_EQ(pacer.input_time(), b.board.now());
    EXPECT_EQ(pacer.output_until(), never);
    EXPECT_EQ(pacer.wait_ns(Board::Run::limit, never, never), -1);
    pacer.thaw();
    EXPECT_EQ(pacer.sim0(), b.board.now());
    EXPECT_NE(pacer.output_until(), never);
}

} // namespace
