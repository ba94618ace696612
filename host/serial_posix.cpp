// Platform layer of the serial link on POSIX systems (termios).
// The port runs raw 8N1 without flow control. Reads never block inside
// read(): the waits sit in poll(), so a waiting run uses no processor.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif
#include "fw.h"
#include "serial_limits.h"
#include "serial_port.h"

static int comm_fd = -1;
static termios comm_settings;          // kept so a rate change alters only the rate
static int line_rate;                  // bits per second

static speed_t speed_of(int rate)
{
    switch (rate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

static void apply_rate(int rate)
{
    speed_t speed = speed_of(rate);
    if (speed == B0 || cfsetispeed(&comm_settings, speed) != 0 ||
        cfsetospeed(&comm_settings, speed) != 0 ||
        tcsetattr(comm_fd, TCSANOW, &comm_settings) != 0)
        fail_run("comm setup failed\n");
    line_rate = rate;
}

static int modem_line_request(int fd, unsigned long request, int bits)
{
    return ioctl(fd, request, &bits);
}
int (*modem_line_ioctl)(int fd, unsigned long request, int bits) = modem_line_request;

std::uint32_t tick_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(now.tv_sec) * 1000u +
                                      static_cast<unsigned long long>(now.tv_nsec) / 1000000u);
}

void comm_open(const char *device, int rate)
{
    // O_NONBLOCK: the open must not wait for a carrier, and a full output
    // queue must not block write() beyond the time limit.
    // After the message every build gives, one line with the port and the
    // system's reason: the usual causes (no such device, no permission, a
    // port held by another program) each want a different remedy.
    comm_fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (comm_fd < 0)
        fail_run("comm open failed\ntarn: %s: %s\n", device, std::strerror(errno));
    // TIOCEXCL keeps others out but does not stop root; the lock does.
    if (flock(comm_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(comm_fd);
        comm_fd = -1;
        if (error == EWOULDBLOCK)
            fail_run("comm open failed\ntarn: %s: in use by another program\n", device);
        fail_run("comm open failed\ntarn: %s: %s\n", device, std::strerror(error));
    }
    ioctl(comm_fd, TIOCEXCL);
    // The kernel raises RTS (and DTR) at the open; boards may wire RTS to
    // reset or a mode pin, and it is never to be raised.
    modem_line_ioctl(comm_fd, TIOCMBIC, TIOCM_RTS);

    if (tcgetattr(comm_fd, &comm_settings) != 0)
        fail_run("comm setup failed\n");
    cfmakeraw(&comm_settings);
    comm_settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    comm_settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
    comm_settings.c_cflag &= ~CRTSCTS;
#endif
    comm_settings.c_cflag |= CS8 | CLOCAL | CREAD;
    comm_settings.c_cc[VMIN] = 0;
    comm_settings.c_cc[VTIME] = 0;
    apply_rate(rate);

#ifdef __linux__
    // USB adapters otherwise hold each received byte for up to 16 ms.
    serial_struct serial;
    if (ioctl(comm_fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ioctl(comm_fd, TIOCSSERIAL, &serial);
    }
#endif
    modem_line_ioctl(comm_fd, TIOCMBIS, TIOCM_DTR);   // a pty refuses it; nothing depends on it
}

void comm_set_rate(int rate)
{
    apply_rate(rate);
    tcflush(comm_fd, TCIFLUSH);
    tcflush(comm_fd, TCOFLUSH);
}

// Blocks until the port can be read or limit_ms have passed; a line that
// has hung up ends the run. Returns 0 when the time ran out.
static int wait_input(unsigned limit_ms)
{
    pollfd p = {comm_fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(limit_ms));
    if (n < 0 && errno != EINTR)
        fail_run("serial r error\n");
    if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        fail_run("serial r error\n");
    return n > 0;
}

// One read that returns at once with what has arrived, 0 bytes included.
static int read_once(void *buffer, int n)
{
    ssize_t got = read(comm_fd, buffer, static_cast<size_t>(n));
    if (got > 0)
        return static_cast<int>(got);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        fail_run("serial r error\n");
    if (got == 0)
        wait_input(0);                 // 0 bytes may mean the other side is gone
    return 0;
}

// The tty layer may hand over what is queued in pieces (64 bytes with VMIN
// set, on Linux): read on until the request is met or nothing is left.
static int read_now(void *buffer, int n)
{
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    int got = read_once(bytes, n);
    for (int more = got; more > 0 && got < n; got += more)
        more = read_once(bytes + got, n - got);
    return got;
}

// Bytes in the input queue, -1 when the driver cannot tell.
static int queued_bytes()
{
    int queued = 0;
    if (ioctl(comm_fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

// A poll() returns only once the input queue holds this many bytes (VMIN;
// 255 at most). The port is non-blocking, so a read still returns at once
// with what has arrived, whatever VMIN says.
static void wake_at(int n)
{
    const cc_t count = static_cast<cc_t>(n < 255 ? n : 255);
    if (comm_settings.c_cc[VMIN] == count)
        return;
    comm_settings.c_cc[VMIN] = count;
    if (tcsetattr(comm_fd, TCSANOW, &comm_settings) != 0)
        fail_run("serial r error\n");
}

static void sleep_us(long us)
{
    timespec pause = {static_cast<time_t>(us / 1000000), (us % 1000000) * 1000L};
    nanosleep(&pause, nullptr);
}

// After the first byte of a request of n has come, lets the rest come
// before the read. A fast peer (a virtual board) sends in bursts: the poll
// returns as soon as they are queued. Bytes that come one by one at the
// line rate would wake the process for each of them (the kernel wakes a
// poll for every byte, VMIN or not); the rest cannot come sooner than its
// time on the line, so the wait sleeps that long instead. A peer that has
// paused gets no longer wait: what came is read.
static void let_arrive(int n, std::uint32_t start, unsigned wait_ms)
{
    const int want = n < 255 ? n : 255;
    const long char_us = 10L * 1000000L / line_rate;
    const int line_bytes_per_ms = static_cast<int>(1000 / char_us) + 2;
    int have = queued_bytes();
    while (have >= 0 && have < want && tick_ms() - start < wait_ms) {
        wake_at(want);
        wait_input(1);
        const int now = queued_bytes();
        if (now < 0 || now >= want || now == have)
            return;
        if (now - have <= line_bytes_per_ms)
            sleep_us((want - now) * char_us);
        have = now;
    }
}

// A wait for the first byte of a request; the rest of it is let come (see
// let_arrive) before the read.
int port_read(void *buffer, int n, unsigned wait_ms)
{
    const int got = read_now(buffer, n);
    if (got > 0 || wait_ms == 0)
        return got;
    const std::uint32_t start = tick_ms();
    wake_at(1);
    if (!wait_input(wait_ms))
        return 0;
    if (n > 1)
        let_arrive(n, start, wait_ms);
    return read_now(buffer, n);
}

// Writes all n bytes, waiting in poll() while the port takes none; a port
// that makes no progress for the time limit ends the run. Returns -1 when
// the write fails (the caller picks the message), else n.
long comm_write_block(const void *bytes, unsigned long n)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    unsigned long done = 0;
    std::uint32_t start = tick_ms();
    while (done < n) {
        ssize_t put = write(comm_fd, p + done, n - done);
        if (put > 0) {
            done += static_cast<unsigned long>(put);
            start = tick_ms();
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
        std::uint32_t passed = tick_ms() - start;
        if (passed >= reply_limit_ms)
            fail_run(SERIAL_W_TIMEOUT_TEXT);
        pollfd q = {comm_fd, POLLOUT, 0};
        if (poll(&q, 1, static_cast<int>(reply_limit_ms - passed)) > 0 &&
            (q.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return -1;
    }
    return static_cast<long>(done);
}

void delay_ms(unsigned ms)
{
    timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void comm_close()
{
    if (comm_fd < 0)
        return;
    ioctl(comm_fd, TIOCNXCL);          // the tty keeps the flag after close
    close(comm_fd);
    comm_fd = -1;
}
