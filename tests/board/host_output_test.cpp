// Bytes waiting for the host: written in order when due, kept while the far
// end takes no more, dropped when it has gone for good.
#include "host_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using board::HostOutput;
using board::never;
using board::TimingLog;

namespace {

// Stands in for the line to the host: the test's output is written to w and read back from r. Both
// ends are non-blocking, so a full pipe refuses bytes and an empty one ends drain() instead of
// hanging the test.
struct Pipe {
    int r = -1, w = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe()
    {
        if (r >= 0)
            close(r);
        if (w >= 0)
            close(w);
    }
    std::string drain() const
    {
        std::string got;
        char buf[4096];
        ssize_t n;
        // Ends when read() returns -1 on an empty pipe, or 0 once the write end is closed.
        while ((n = read(r, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
        return got;
    }
};

TEST(HostOutput, WritesTheBytesDueInOrderAndKeepsTheRest)
{
    TimingLog log;
    HostOutput out(log);
    EXPECT_EQ(out.next_due(), never);
    out.push('a', 100, 10);
    out.push('b', 200, 10);
    out.push('c', 300, 10);
    EXPECT_EQ(out.next_due(), 100u);
    EXPECT_EQ(out.last_due(), 300u);
    EXPECT_EQ(out.last_pushed(), 300u);
    Pipe p;
    // One tick before 'b' is due at 200, so only 'a' may go out.
    out.flush(p.w, 199);
    EXPECT_EQ(p.drain(), "a");
    EXPECT_EQ(out.next_due(), 200u);
    // A byte due exactly at the given time counts as due: 'c' at 300 leaves too.
    out.flush(p.w, 300);
    EXPECT_EQ(p.drain(), "bc");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.last_pushed(), 300u) << "the last byte sent is remembered after it is written";
    EXPECT_EQ(out.error(), 0);
}

TEST(HostOutput, AFarEndThatTakesNoMoreKeepsTheBytesWaiting)
{
    TimingLog log;
    HostOutput out(log);
    Pipe p;
    std::size_t room = static_cast<std::size_t>(fcntl(p.w, F_GETPIPE_SZ));
    // 1000 bytes more than the pipe holds, so the first flush must stop with exactly those left
    // over.
    std::size_t sent = room + 1000;
    for (std::size_t i = 0; i < sent; ++i)
        out.push(static_cast<std::uint8_t>('0' + i % 10), i, 1);
    out.flush(p.w);
    EXPECT_TRUE(out.blocked());
    EXPECT_EQ(out.size(), sent - room);
    std::string got = p.drain();
    out.flush(p.w);
    EXPECT_FALSE(out.blocked());
    got += p.drain();
    ASSERT_EQ(got.size(), sent);
    for (std::size_t i = 0; i < sent; ++i)
        ASSERT_EQ(got[i], static_cast<char>('0' + i % 10)) << "at " << i;
}

TEST(HostOutput, AFarEndGoneForGoodDropsTheBytes)
{
    // By default, SIGPIPE would kill the test process before write() could return EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TimingLog log;
    HostOutput out(log);
    Pipe p;
    close(p.r);
    // Keeps the destructor from closing the same descriptor number twice.
    p.r = -1;
    out.push('x', 0, 1);
    out.push('y', 0, 1);
    out.flush(p.w);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(out.blocked());
    EXPECT_EQ(out.error(), EPIPE);
}

TEST(HostOutput, IsFullPastItsBacklog)
{
    TimingLog log;
    HostOutput out(log);
    // Exactly max_backlog bytes are not yet full; the next one tips it over.
    for (std::size_t i = 0; i < HostOutput::max_backlog; ++i)
        out.push('z', i, 1);
    EXPECT_FALSE(out.full());
    out.push('z', HostOutput::max_backlog, 1);
    EXPECT_TRUE(out.full());
    out.clear();
    EXPECT_FALSE(out.full());
    EXPECT_EQ(out.next_due(), never);
}

} // namespace
