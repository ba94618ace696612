// The serial layer on a pseudo-terminal in this process, and the threshold
// logic of the sync loop.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include "boot_sync.h"
#include "fw.h"
#include "serial_limits.h"
#include "serial_port.h"
#include <sys/ioctl.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ---- sync thresholds ----

TEST(SyncCheck, NoticeOnceAfterOneSecondGiveUpAfterFive)
{
    sync_clock c = {1000, 0};
    EXPECT_EQ(sync_check(c, 1500), sync_go_on);
    EXPECT_EQ(sync_check(c, 2000), sync_go_on);      // exactly 1000: not more than
    EXPECT_EQ(sync_check(c, 2001), sync_notice);
    EXPECT_EQ(sync_check(c, 3000), sync_go_on);      // printed once only
    EXPECT_EQ(sync_check(c, 6000), sync_go_on);      // exactly 5000
    EXPECT_EQ(sync_check(c, 6001), sync_give_up);
}

TEST(SyncCheck, TickThatWrapsOrStandsStillRestartsTheMeasurement)
{
    sync_clock c = {0xFFFFF000u, 0};                 // 4096 ms before the wrap
    EXPECT_EQ(sync_check(c, 0xFFFFFF00u), sync_notice);
    EXPECT_EQ(sync_check(c, 0x00000100u), sync_go_on);  // wrapped: restart, not 5000+
    EXPECT_EQ(c.start, 0x00000100u);
    EXPECT_EQ(sync_check(c, 0x00000100u + 5000), sync_go_on);
    EXPECT_EQ(sync_check(c, 0x00000100u + 5001), sync_give_up);

    sync_clock d = {500, 0};
    EXPECT_EQ(sync_check(d, 500), sync_go_on);       // not moved on
    EXPECT_EQ(d.start, 500u);
    EXPECT_EQ(sync_check(d, 5501), sync_give_up);
    sync_clock e = {0xFFFFFFFFu, 1};
    EXPECT_EQ(sync_check(e, 0), sync_go_on);         // the wrap itself
    EXPECT_EQ(sync_check(e, 5001), sync_give_up);
}

// ---- serial layer on a pty ----

class PtyLink : public testing::Test {
protected:
    int master = -1;
    int onlooker = -1;                 // the slave side, opened before the port shuts others out
    char link[64];
    void SetUp() override
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        std::snprintf(link, sizeof link, "%s", ptsname(master));
        onlooker = open(link, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(onlooker, 0);
        comm_open(link, 9600);
    }
    void TearDown() override
    {
        comm_close();
        close(onlooker);
        close(master);
    }
    void from_target(const void *bytes, size_t n)
    {
        ASSERT_EQ(write(master, bytes, n), static_cast<ssize_t>(n));
        settle();
    }
    // The pty hands bytes over through a work queue: wait until they show on
    // the slave side, without taking them.
    void settle()
    {
        pollfd p = {onlooker, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1) << "the bytes never reached the port";
    }
    int to_target(unsigned char *bytes, size_t n)
    {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1)
            return 0;
        return static_cast<int>(read(master, bytes, n));
    }
    int master_rate()
    {
        termios t;
        tcgetattr(master, &t);
        return cfgetospeed(&t) == B38400 ? 38400 : cfgetospeed(&t) == B9600 ? 9600 : 0;
    }
};

TEST_F(PtyLink, OpensRaw8N1AtTheGivenRate)
{
    termios t;
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(master_rate(), 9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST_F(PtyLink, PollReturnsAtOnceAndKeepsTheCell)
{
    put_byte(0x1FF);                                 // low 8 bits only
    unsigned char got[4];
    ASSERT_EQ(to_target(got, sizeof got), 1);
    EXPECT_EQ(got[0], 0xFF);
    std::uint32_t start = tick_ms();
    EXPECT_EQ(poll_byte(), 0);
    EXPECT_LT(tick_ms() - start, 20u);
    EXPECT_EQ(io_cell, 0xFF);
    put_byte(534 >> 8);
    ASSERT_EQ(to_target(got, sizeof got), 1);
    EXPECT_EQ(got[0], 0x02);
}

TEST_F(PtyLink, GetByteReturnsUnsignedValues)
{
    const unsigned char bytes[] = {0xAA, 0x06, 0x00};
    from_target(bytes, sizeof bytes);
    EXPECT_EQ(get_byte(), 170);
    EXPECT_EQ(get_byte(), 6);
    EXPECT_EQ(get_byte(), 0);
}

TEST_F(PtyLink, GetSomeStoresNoMoreThanAskedOrThanArrived)
{
    unsigned char bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    from_target(bytes, 10);
    unsigned char buffer[600];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(get_some(buffer, 3), 3);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(get_some(buffer, 512), 7);             // the other 7
    EXPECT_EQ(buffer[0], 4);
    from_target(bytes, 100);
    std::memset(buffer, 0xEE, sizeof buffer);
    int n = get_some(buffer, 512);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 100);
    EXPECT_EQ(buffer[n], 0xEE);
}

// A wait for a block takes the bytes as they come, and returns those that
// came when the rest does not follow within the block's time on the line.
TEST_F(PtyLink, GetSomeTakesBytesAsTheyComeAndNeverWaitsForMissingOnes)
{
    unsigned char sent[512];
    for (int i = 0; i < 512; ++i)
        sent[i] = static_cast<unsigned char>(i * 7);
    std::thread target([&] {
        usleep(30000);
        ASSERT_EQ(write(master, sent, 100), 100);
        usleep(30000);
        ASSERT_EQ(write(master, sent + 100, 412), 412);
    });
    unsigned char got[512];
    const std::uint32_t start = tick_ms();
    for (int have = 0; have < 512;)
        have += get_some(got + have, 512 - have);
    EXPECT_LT(tick_ms() - start, 1000u);
    target.join();
    EXPECT_EQ(std::memcmp(got, sent, sizeof sent), 0);

    // Only 100 of 512 come: they are returned long before the time limit.
    std::thread short_target([&] {
        usleep(30000);
        ASSERT_EQ(write(master, sent, 100), 100);
    });
    const std::uint32_t again = tick_ms();
    EXPECT_EQ(get_some(got, 512), 100);
    EXPECT_LT(tick_ms() - again, 2 * 512 * 10 * 1000 / 9600 + 500u);
    short_target.join();
}

TEST_F(PtyLink, RateChangeDiscardsWhatArrivedBefore)
{
    const unsigned char stale[] = {1, 2, 3};
    from_target(stale, sizeof stale);
    comm_set_rate(38400);
    EXPECT_EQ(master_rate(), 38400);
    EXPECT_EQ(poll_byte(), 0);
    const unsigned char fresh[] = {0x42};
    from_target(fresh, 1);
    EXPECT_EQ(get_byte(), 0x42);
}

TEST_F(PtyLink, PollWithinWaitsForALateByte)
{
    EXPECT_EQ(poll_byte_within(30), 0);
    const unsigned char b = 0x33;
    ASSERT_EQ(write(master, &b, 1), 1);
    EXPECT_EQ(poll_byte_within(1000), 1);
    EXPECT_EQ(io_cell, 0x33);
}

TEST_F(PtyLink, DelayWaitsTheTimeGiven)
{
    std::uint32_t start = tick_ms();
    delay_ms(100);
    std::uint32_t passed = tick_ms() - start;
    EXPECT_GE(passed, 100u);
    EXPECT_LT(passed, 300u);
}

// The port's descriptor number, found through the slave's name.
int descriptor_of(const char *device)
{
    for (int fd = 0; fd < 1024; ++fd) {
        char path[64], target[256];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strcmp(target, device) == 0)
            return fd;
    }
    return -1;
}

TEST_F(PtyLink, CloseTwiceClosesOnce)
{
    // The onlooker holds the slave too: leave only the port's descriptor.
    close(onlooker);
    onlooker = -1;
    const int port = descriptor_of(link);
    ASSERT_GE(port, 0);
    comm_close();
    EXPECT_EQ(fcntl(port, F_GETFD), -1);
    // Another file takes the freed number; the second close must leave it.
    const int other = open("/dev/null", O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(dup2(other, port), port);
    comm_close();
    EXPECT_NE(fcntl(port, F_GETFD), -1);
    close(port);
    if (other != port)
        close(other);
}

std::vector<std::pair<unsigned long, int>> modem_requests;

int record_modem_request(int fd, unsigned long request, int bits)
{
    modem_requests.emplace_back(request, bits);
    return ioctl(fd, request, &bits);
}

// The kernel raises RTS at the open of a real port: the open lowers it, and
// of the modem lines raises only DTR.
TEST_F(PtyLink, OpenClearsRtsAndRaisesOnlyDtr)
{
    comm_close();
    modem_requests.clear();
    int (*const real)(int, unsigned long, int) = modem_line_ioctl;
    modem_line_ioctl = record_modem_request;
    comm_open(link, 9600);
    modem_line_ioctl = real;
    const std::vector<std::pair<unsigned long, int>> expected = {
        {TIOCMBIC, TIOCM_RTS}, {TIOCMBIS, TIOCM_DTR}};
    EXPECT_EQ(modem_requests, expected);
}

using PtyLinkDeathTest = PtyLink;

TEST_F(PtyLinkDeathTest, SilenceEndsTheWaitWithAMessage)
{
    EXPECT_EXIT(get_byte_within(200), testing::ExitedWithCode(1), "^serial r timeout");
}

TEST_F(PtyLinkDeathTest, HangupEndsTheWaitWithReadError)
{
    // A pty of the child's own: the parent's copy of the fixture's master
    // would keep that one alive.
    EXPECT_EXIT(
        {
            comm_close();
            int own = posix_openpt(O_RDWR | O_NOCTTY);
            grantpt(own);
            unlockpt(own);
            comm_open(ptsname(own), 9600);
            close(own);
            get_byte_within(2000);
        },
        testing::ExitedWithCode(1), "^serial r error\n$");
}

TEST_F(PtyLinkDeathTest, UnsupportedRateIsASetupFailure)
{
    EXPECT_EXIT(comm_set_rate(12345), testing::ExitedWithCode(1), "^comm setup failed\n$");
}

TEST(OpenDeathTest, MissingDeviceAndNonTerminal)
{
    EXPECT_EXIT(comm_open("/nonexistent/port", 9600), testing::ExitedWithCode(1),
                "^comm open failed\ntarn: /nonexistent/port: No such file or directory\n$");
    EXPECT_EXIT(comm_open("/dev/null", 9600), testing::ExitedWithCode(1), "^comm setup failed\n$");
}

}  // namespace
