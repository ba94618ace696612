// Host watching on a real pseudo-terminal: hosts open and close the slave
// side in the orders that matter, and every step checks what the watch
// reports. The kernel queues a file's open and close events within the
// system call, so a sequence done here before a look is seen whole.
#include "host_watch.h"
#include "pty_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using board::HostWatch;
using board::PtyLink;

namespace {

class HostWatchTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty_.open()); }
    void TearDown() override
    {
        for (int fd : hosts_)
            if (fd >= 0)
                close(fd);
    }

    void watch() { watch_ = std::make_unique<HostWatch>(pty_.master(), pty_.slave()); }

    // Opens the slave as a host does: the descriptor.
    int open_host()
    {
        int fd = open(pty_.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        hosts_.push_back(fd);
        return fd;
    }
    void close_host(int fd)
    {
        for (int& h : hosts_)
            if (h == fd)
                h = -1;
        close(fd);
    }

    // One wake-up of the board: what the watch reports ("came", "left",
    // space separated; "left(xyz)" with what the host left unread).
    std::string look()
    {
        pollfd fds[2] = {watch_->master_entry(true, false), watch_->watch_entry()};
        EXPECT_GE(poll(fds, 2, 0), 0);
        std::string seen;
        watch_->update(fds[0].revents, fds[1].revents, [&](HostWatch::Event e) {
            if (!seen.empty())
                seen += ' ';
            if (e == HostWatch::Event::came) {
                seen += "came";
            } else {
                seen += "left";
                const auto& rest = watch_->leftovers();
                if (!rest.empty())
                    seen += "(" + std::string(rest.begin(), rest.end()) + ")";
            }
        });
        return seen;
    }

    // What the board reads of the host's bytes now.
    std::string board_reads()
    {
        std::string got;
        std::uint8_t buf[256];
        ssize_t n;
        while ((n = watch_->read(buf, sizeof buf)) > 0)
            got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        return got;
    }

    PtyLink pty_;
    std::unique_ptr<HostWatch> watch_;
    std::vector<int> hosts_;
};

TEST_F(HostWatchTest, AHostComesWritesAndGoes)
{
    watch();
    EXPECT_EQ(look(), "");
    int h = open_host();
    EXPECT_EQ(look(), "came");
    EXPECT_TRUE(watch_->host_present());
    ASSERT_EQ(write(h, "ab", 2), 2);
    EXPECT_EQ(board_reads(), "ab");
    close_host(h);
    EXPECT_EQ(look(), "left");
    EXPECT_FALSE(watch_->host_present());
    EXPECT_EQ(look(), "");
    EXPECT_EQ(watch_->master_entry(true, true).fd, -1) << "the master polled while it reports POLLHUP";
}

TEST_F(HostWatchTest, CloseAndReopenBeforeTheBoardLooksAreTwoHosts)
{
    watch();
    int h1 = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h1);
    int h2 = open_host();
    EXPECT_EQ(look(), "left came");
    EXPECT_TRUE(watch_->host_present());
    close_host(h2);
    EXPECT_EQ(look(), "left");
}

TEST_F(HostWatchTest, ASecondHostKeepsTheLineUntilItCloses)
{
    watch();
    int h1 = open_host();
    EXPECT_EQ(look(), "came");
    int h2 = open_host();
    EXPECT_EQ(look(), "");
    close_host(h1);
    EXPECT_EQ(look(), "");
    EXPECT_TRUE(watch_->host_present());
    close_host(h2);
    EXPECT_EQ(look(), "left");
}

// `early` has the slave open unseen by the watch: it stands for a host whose
// close has been read while the kernel has not released the slave yet, or
// for a new host whose open event is not queued yet; either way the slave
// looks open after the last counted host closed.
TEST_F(HostWatchTest, ACloseWhileTheSlaveLooksOpenEndsAtTheRelease)
{
    int early = open_host();
    watch();
    int h = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h);
    EXPECT_EQ(look(), "");
    EXPECT_FALSE(watch_->host_present()) << "a closed host taken as present";
    EXPECT_EQ(watch_->master_entry(true, true).events, POLLIN) << "output sent while unsure";
    close_host(early);
    EXPECT_EQ(look(), "left");
    EXPECT_EQ(look(), "");
}

TEST_F(HostWatchTest, ACloseWhileTheSlaveLooksOpenEndsAtTheNextOpen)
{
    int early = open_host();
    watch();
    int h1 = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h1);
    EXPECT_EQ(look(), "");
    int h2 = open_host();
    ASSERT_EQ(write(h2, "new", 3), 3);
    EXPECT_EQ(look(), "left came");
    EXPECT_TRUE(watch_->host_present());
    EXPECT_EQ(board_reads(), "new");
    close_host(h2);
    close_host(early);
    EXPECT_EQ(look(), "left");
}

// Opens merged into one event: the count is one short, and the first close
// leaves the line unsure until the second host closes too, or writes.
TEST_F(HostWatchTest, TwoOpensMergedStayUnsureUntilTheLastClose)
{
    watch();
    int h1 = open_host();
    int h2 = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h1);
    EXPECT_EQ(look(), "");
    EXPECT_FALSE(watch_->host_present());
    close_host(h2);
    EXPECT_EQ(look(), "left");
}

TEST_F(HostWatchTest, InputAfterAnUnsureCloseIsFromAHostStillThere)
{
    watch();
    int h1 = open_host();
    int h2 = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h1);
    EXPECT_EQ(look(), "");
    ASSERT_EQ(write(h2, "still", 5), 5);
    EXPECT_EQ(look(), "");
    EXPECT_TRUE(watch_->host_present());
    EXPECT_TRUE(watch_->holds_input());
    EXPECT_EQ(board_reads(), "still");
    close_host(h2);
    EXPECT_EQ(look(), "left");
}

// The second host wrote before the board read the first one's close: its
// bytes look like what the closing host left; once it writes again they
// are all its own, in order.
TEST_F(HostWatchTest, AHostStillThereKeepsWhatItWroteBeforeTheUnsureClose)
{
    watch();
    int h1 = open_host();
    int h2 = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h1);
    ASSERT_EQ(write(h2, "early ", 6), 6);
    EXPECT_EQ(look(), "");
    EXPECT_FALSE(watch_->host_present());
    ASSERT_EQ(write(h2, "late", 4), 4);
    EXPECT_EQ(look(), "");
    EXPECT_TRUE(watch_->host_present());
    EXPECT_EQ(board_reads(), "early late");
    close_host(h2);
    EXPECT_EQ(look(), "left");
}

// The same input, but a new host's open is queued before it: the close was
// a host leaving, and the bytes are the new host's.
TEST_F(HostWatchTest, InputAfterAnUnsureCloseAndAnOpenIsTheNewHosts)
{
    int early = open_host();
    watch();
    int h1 = open_host();
    EXPECT_EQ(look(), "came");
    close_host(h1);
    EXPECT_EQ(look(), "");
    int h2 = open_host();
    ASSERT_EQ(write(h2, "new", 3), 3);
    pollfd fds[2] = {watch_->master_entry(true, false), watch_->watch_entry()};
    ASSERT_EQ(poll(fds, 2, 0), 2);
    std::string seen;
    // Woken by the input alone (the watch's readiness not looked at).
    watch_->update(fds[0].revents, 0, [&](HostWatch::Event e) { seen += e == HostWatch::Event::came ? "c" : "l"; });
    EXPECT_EQ(seen, "lc");
    EXPECT_EQ(board_reads(), "new");
    close_host(early);
}

TEST_F(HostWatchTest, WhatAHostWroteBeforeItClosedIsItsOwn)
{
    watch();
    int h = open_host();
    EXPECT_EQ(look(), "came");
    ASSERT_EQ(write(h, "bye", 3), 3);
    close_host(h);
    EXPECT_EQ(look(), "left(bye)");
    EXPECT_EQ(board_reads(), "");
}

TEST_F(HostWatchTest, BytesBeforeAQuickReopenGoToTheNewHost)
{
    watch();
    int h1 = open_host();
    EXPECT_EQ(look(), "came");
    ASSERT_EQ(write(h1, "old", 3), 3);
    close_host(h1);
    int h2 = open_host();
    ASSERT_EQ(write(h2, "new", 3), 3);
    EXPECT_EQ(look(), "left came");
    EXPECT_EQ(board_reads(), "oldnew");
}

// What the board sent and a host left unread is dropped without the board
// opening the slave: no host is seen, and the next one finds nothing old
// and its line settings as they were.
TEST_F(HostWatchTest, TheBoardsOwnDrainIsNoHost)
{
    for (std::size_t unread : {10u, 4000u, 9728u}) {
        SCOPED_TRACE(unread);
        PtyLink pty;
        ASSERT_TRUE(pty.open());
        HostWatch w(pty.master(), pty.slave());
        auto step = [&] {
            pollfd fds[2] = {w.master_entry(true, false), w.watch_entry()};
            poll(fds, 2, 0);
            std::string seen;
            w.update(fds[0].revents, fds[1].revents,
                     [&](HostWatch::Event e) { seen += e == HostWatch::Event::came ? "came " : "left "; });
            return seen;
        };
        int h = open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(h, 0);
        termios t {};
        ASSERT_EQ(tcgetattr(h, &t), 0);
        cfmakeraw(&t);
        cfsetispeed(&t, B19200);
        cfsetospeed(&t, B19200);
        ASSERT_EQ(tcsetattr(h, TCSANOW, &t), 0);
        EXPECT_EQ(step(), "came ");
        std::vector<std::uint8_t> bytes(unread, 'x');
        std::size_t sent = 0;
        while (sent < unread) {
            ssize_t n = write(pty.master(), bytes.data() + sent, unread - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(sent, unread);
        close(h);
        EXPECT_EQ(step(), "left ");
        w.drop_unread();
        EXPECT_EQ(step(), "");
        EXPECT_FALSE(w.host_present());
        h = open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(h, 0);
        EXPECT_EQ(step(), "came ");
        // What the kernel still pushes on its way to the slave has had time
        // to land once a poll on the slave has been answered.
        pollfd p = {h, POLLIN, 0};
        poll(&p, 1, 0);
        char buf[256];
        EXPECT_LT(read(h, buf, sizeof buf), 1) << "old bytes reached the next host";
        termios now {};
        ASSERT_EQ(tcgetattr(h, &now), 0);
        EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B19200));
        EXPECT_EQ(now.c_lflag & ICANON, 0u);
        close(h);
        EXPECT_EQ(step(), "left ");
    }
}

// A board thread serves as the pty server does; a host thread closes and
// reopens at once, again and again, and asks which host the board takes it
// for. Every close must be seen before the next host's byte is read.
TEST_F(HostWatchTest, EveryCloseAndReopenAtOnceIsSeen)
{
    constexpr int cycles = 400;
    watch();
    std::atomic<bool> stop {false};
    int sessions = 0;
    std::string order;
    std::thread board_thread([&] {
        // Until the last host has gone (or 5 s after the last cycle).
        for (int quiet = 0; !(stop && (!watch_->host_present() || quiet > 50));) {
            pollfd fds[2] = {watch_->master_entry(true, false), watch_->watch_entry()};
            int rc = poll(fds, 2, 100);
            if (rc < 0)
                break;
            if (rc == 0 && stop)
                ++quiet;
            watch_->update(fds[0].revents, fds[1].revents, [&](HostWatch::Event e) {
                if (e == HostWatch::Event::came)
                    ++sessions;
                order += e == HostWatch::Event::came ? 'c' : 'l';
            });
            if (!watch_->host_present() || !((fds[0].revents & POLLIN) || watch_->holds_input()))
                continue;
            std::uint8_t buf[64];
            ssize_t n = watch_->read(buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                std::uint8_t answer = static_cast<std::uint8_t>(sessions);
                if (write(pty_.master(), &answer, 1) != 1)
                    break;
            }
        }
    });
    int wrong = 0;
    for (int k = 1; k <= cycles && wrong == 0; ++k) {
        int h = open(pty_.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(h, 0);
        termios t {};
        tcgetattr(h, &t);
        cfmakeraw(&t);
        tcsetattr(h, TCSANOW, &t);
        std::uint8_t ask = '?';
        ASSERT_EQ(write(h, &ask, 1), 1);
        pollfd p = {h, POLLIN, 0};
        std::uint8_t answer = 0;
        if (poll(&p, 1, 5000) != 1 || read(h, &answer, 1) != 1) {
            ADD_FAILURE() << "no answer in cycle " << k;
            ++wrong;
        } else if (answer != static_cast<std::uint8_t>(k)) {
            ADD_FAILURE() << "cycle " << k << ": the board took the host for host " << int(answer);
            ++wrong;
        }
        close(h);
    }
    stop = true;
    board_thread.join();
    std::string expected;
    for (int k = 0; k < cycles && wrong == 0; ++k)
        expected += "cl";
    if (wrong == 0) {
        EXPECT_EQ(order, expected);
    }
}

} // namespace
