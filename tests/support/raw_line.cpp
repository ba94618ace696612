/*
 * Sets a terminal to raw mode with the same rate both ways, on an open descriptor or a freshly
 * opened path.
 */
#include "raw_line.h"

#include <fcntl.h>
#include <unistd.h>

bool set_raw_line(int fd, speed_t rate)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, rate);
    cfsetospeed(&t, rate);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

int open_raw_line(const std::string& path, speed_t rate)
{
    // O_NOCTTY keeps the line from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0 && !set_raw_line(fd, rate)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}
