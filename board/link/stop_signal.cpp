/*
 * The handler writes a byte into a pipe, and nothing here reads it back, so the descriptor stays
 * readable after the first signal.
 */
#include "stop_signal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace board {

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    // write() may change errno under the interrupted code.
    int saved = errno;
    char c = 1;
    (void)!write(signal_pipe[1], &c, 1);
    errno = saved;
}

} // namespace

bool install_stop_signals()
{
    if (signal_pipe[0] < 0 && pipe(signal_pipe) != 0)
        return false;
    // With a full pipe the handler's write fails instead of blocking.
    for (int fd : signal_pipe)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

int stop_signal_fd() { return signal_pipe[0]; }

} // namespace board
