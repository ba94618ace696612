/*
 * Opens the master side of a pseudo-terminal, publishes its slave under a symbolic link and reads
 * the host's bit rate back from the terminal settings. open() has to succeed before make_link(),
 * which points the link at the slave name stored there.
 */
#include "pty_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace board {

double speed_baud(unsigned speed)
{
    // Termios codes need not equal the rates they stand for, hence the table.
    static const struct {
        speed_t code;
        double baud;
    } table[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134.5},
                 {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                 {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                 {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                 {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (auto& e : table)
        if (e.code == speed)
            return e.baud;
    return 0;
}

PtyLink::~PtyLink()
{
    if (!link_.empty()) {
        char buf[256];
        // readlink() adds no terminator, so one byte stays free for it.
        ssize_t n = readlink(link_.c_str(), buf, sizeof buf - 1);
        if (n > 0) {
            buf[n] = 0;
            if (slave_ == buf)
                unlink(link_.c_str());
        }
    }
    if (master_ >= 0)
        close(master_);
}

bool PtyLink::open()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::fprintf(stderr, "h8board: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    // With no input waiting, read() then fails at once, which ends the server's draining loop
    // instead of stalling it.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_ = ptsname(master_);
    // No echo of what the host sends.
    termios tio {};
    // Both ends share one termios, so host_rate() can see through the master what the host sets on
    // the slave.
    if (tcgetattr(master_, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(master_, TCSANOW, &tio);
    }
    return true;
}

bool PtyLink::make_link(const std::string& link)
{
    struct stat st {};
    // lstat() looks at the link itself, so one whose target is gone is still found and replaced.
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "h8board: %s exists and is not a symbolic link\n", link.c_str());
            return false;
        }
        if (unlink(link.c_str()) != 0) {
            std::fprintf(stderr, "h8board: cannot replace %s: %s\n", link.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (symlink(slave_.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "h8board: cannot create %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    // Kept only after success: the destructor removes nothing when link_ is empty.
    link_ = link;
    return true;
}

double PtyLink::host_rate(double fallback) const
{
    termios t {};
    if (tcgetattr(master_, &t) != 0)
        return fallback;
    // B9600 gives 9600; B0 or a code outside the table gives 0, hence the fallback.
    double b = speed_baud(cfgetospeed(&t));
    return b > 0 ? b : fallback;
}

} // namespace board
