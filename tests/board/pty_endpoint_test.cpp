// SCI0's far end on a pseudo-terminal of its own (--link0): what a host
// writes reaches the line bounded, what SCI0 sends reaches the host that has
// the line and is dropped, with a trace line, when nobody reads it.
#include "endpoints.h"

#include "files.h"
#include "raw_line.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

using board::Board;
using board::BoardConfig;
using board::HostOutput;
using board::HostWatch;
using board::Pacer;
using board::PtyEndpoint;
using board::Trace;

namespace {

struct Sci0Fixture : testing::Test {
    std::string dir = support::make_temp_dir("/tmp/h8ep-");
    std::string link = dir + "/sci0";
    Trace trace;
    Board board{BoardConfig{}, trace};
    Pacer pacer{board, false};
    PtyEndpoint end{board, board.sci0_end(), board.sci0(), pacer, trace, "SCI0", PtyEndpoint::WhenFull::drop};
    std::string arrived;  // what reached SCI0's receive pin
    std::string events;

    void SetUp() override
    {
        trace.capture();
        board.power_on();
        board.sci0_end().on_arrival([this](std::uint8_t b) {
            arrived += static_cast<char>(b);
            return true;
        });
        ASSERT_TRUE(end.open(link));
    }
    ~Sci0Fixture() override { support::remove_tree(dir); }

    // One turn of the server for this endpoint: poll, handle, run the line.
    void turn(int timeout_ms = 0)
    {
        pollfd fds[2];
        end.fill(fds[0], fds[1]);
        poll(fds, 2, timeout_ms);
        end.handle(fds[0].revents, fds[1].revents,
                   [this](HostWatch::Event e) { events += e == HostWatch::Event::came ? "came " : "left "; });
        board.run(board.now() + 1'600'000); // 100 ms of line time
    }
    // SCI0 sends `text` (as its far end's receiver reads it).
    void sci0_sends(const std::string& text)
    {
        for (char c : text)
            board.sci0_end().receive(static_cast<std::uint8_t>(c));
    }
};

std::string read_all(int fd)
{
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    return got;
}

TEST_F(Sci0Fixture, BytesGoBothWaysWhileAHostHasTheLine)
{
    int host = open_raw_line(link, B9600);
    ASSERT_GE(host, 0);
    ASSERT_EQ(write(host, "ping", 4), 4);
    for (int i = 0; i < 20 && arrived.size() < 4; ++i)
        turn(50);
    EXPECT_EQ(arrived, "ping");
    EXPECT_EQ(events, "came ");
    sci0_sends("pong");
    end.flush();
    pollfd p = {host, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(read_all(host), "pong");
    close(host);
}

TEST_F(Sci0Fixture, WhatAHostWroteBeforeClosingArrivesAndTheNextGetsNoOldOutput)
{
    int host = open_raw_line(link, B9600);
    ASSERT_GE(host, 0);
    turn();
    ASSERT_EQ(write(host, "bye", 3), 3);
    sci0_sends("unread");
    end.flush();
    close(host);
    for (int i = 0; i < 20 && arrived.size() < 3; ++i)
        turn(50);
    EXPECT_EQ(arrived, "bye");
    EXPECT_EQ(events, "came left ");
    sci0_sends("to nobody");
    end.flush();
    int next = open_raw_line(link, B9600);
    ASSERT_GE(next, 0);
    turn();
    EXPECT_EQ(events, "came left came ");
    pollfd p = {next, POLLIN, 0};
    poll(&p, 1, 0);
    EXPECT_EQ(read_all(next), "") << "the next host got what was sent before it came";
    close(next);
}

TEST_F(Sci0Fixture, OutputNobodyReadsIsDroppedWithATraceLine)
{
    int host = open_raw_line(link, B9600);
    ASSERT_GE(host, 0);
    turn();
    // The host never reads: the pseudo-terminal fills, then the endpoint.
    std::string block(4096, 's');
    for (int i = 0; i < 64; ++i) {
        sci0_sends(block);
        end.flush();
        ASSERT_LE(end.output().size(), HostOutput::max_backlog + 1);
    }
    EXPECT_NE(trace.captured().find("SCI0: 65537 bytes nobody read dropped"), std::string::npos)
        << trace.captured().substr(0, 2000);
    EXPECT_FALSE(end.holds_board()) << "SCI0 never holds the board back";
    close(host);
}

TEST_F(Sci0Fixture, AHostWritingWithoutEndWaitsInItsWrites)
{
    int host = open_raw_line(link, B9600);
    ASSERT_GE(host, 0);
    std::string chunk(4096, 'w');
    std::size_t taken = 0;
    for (int i = 0; i < 200; ++i) {
        ssize_t n = write(host, chunk.data(), chunk.size());
        if (n > 0)
            taken += static_cast<std::size_t>(n);
        pollfd fds[2];
        end.fill(fds[0], fds[1]);
        poll(fds, 2, 0);
        end.handle(fds[0].revents, fds[1].revents, [](HostWatch::Event) {});
        // The line carries 960 bytes a second: 100 us of it here, far less
        // than what the host offers.
        board.run(board.now() + 1600);
        ASSERT_LE(board.sci0_end().backlog(), board::max_input_backlog) << "turn " << i;
    }
    EXPECT_LT(taken, 200u * 4096 / 2) << "the endpoint read ahead of the line without bound";
    close(host);
}

} // namespace
