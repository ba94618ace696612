#include "pty_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace board {

namespace {

int signal_pipe[2] = {-1, -1};
constexpr std::size_t max_backlog = 65536; // bytes for the host not yet taken
constexpr long realtime_step_us = 200;         // shortest sleep while in step with the wall clock

void on_signal(int)
{
    int saved = errno;
    char c = 1;
    (void)!write(signal_pipe[1], &c, 1);
    errno = saved;
}

bool install_signals()
{
    if (pipe(signal_pipe) != 0)
        return false;
    for (int fd : signal_pipe)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// The link is ours to replace only when it is a symbolic link.
bool make_link(const std::string& link, const char* target)
{
    struct stat st {};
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
    if (symlink(target, link.c_str()) != 0) {
        std::fprintf(stderr, "h8board: cannot create %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void remove_link(const std::string& link, const char* target)
{
    char buf[256];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        if (std::strcmp(buf, target) == 0)
            unlink(link.c_str());
    }
}

} // namespace

double speed_baud(unsigned speed)
{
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

int serve(Board& board, Trace& trace, const ServerConfig& config)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "h8board: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string slave = ptsname(master);
    // Raw 9600 8N1 until the host sets its own mode: no echo of what it sends.
    termios tio {};
    if (tcgetattr(master, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(master, TCSANOW, &tio);
    }
    if (!install_signals()) {
        std::fprintf(stderr, "h8board: cannot set up signal handling\n");
        return 1;
    }
    // Watched before the link exists, so that no host can come unseen.
    // Opens and closes of the slave side, seen through inotify, tell one host
    // from the next even when a new one opens at once. Without inotify the end
    // of a host shows as POLLHUP on the master, and a new host as its end.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, slave.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        close(watch);
        watch = -1;
    }
    if (!make_link(config.link, slave.c_str()))
        return 1;
    trace.log(board.now(), "board", "listening on %s (%s)", config.link.c_str(), slave.c_str());
    std::printf("h8board: listening on %s\n", config.link.c_str());
    std::fflush(stdout);

    std::vector<std::uint8_t> out;
    board.to_host = [&out](std::uint8_t b) { out.push_back(b); };
    auto host_rate = [&] {
        termios t {};
        if (tcgetattr(master, &t) != 0)
            return board.host_baud();
        double b = speed_baud(cfgetospeed(&t));
        return b > 0 ? b : board.host_baud();
    };
    using clock = std::chrono::steady_clock;
    const auto wall0 = clock::now();
    const States sim0 = board.now();
    auto wall_states = [&] {
        double s = std::chrono::duration<double>(clock::now() - wall0).count();
        return sim0 + static_cast<States>(s * board.clock_hz());
    };
    const States fast_slice = static_cast<States>(board.clock_hz() / 50); // 20 ms simulated

    int openers = 0;
    bool closed = false; // the last host has closed the slave side
    auto take_input = [&] {
        std::uint8_t buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            double baud = host_rate();
            board.set_host_baud(baud);
            if (config.realtime)
                board.idle_advance(wall_states());
            board.host_send(buf, static_cast<std::size_t>(n), baud);
        }
    };
    auto host_left = [&] {
        closed = true;
        out.clear();
        trace.log(board.now(), "board", "host closed the line");
        if (config.reset_on_close && board.powered())
            board.power_off("host closed the line (--reset-on-close)");
    };
    auto host_came = [&] {
        trace.log(board.now(), "board", "host opened the line");
        if (closed && !board.powered())
            board.power_on();
        closed = false;
    };

    board.power_on();
    for (;;) {
        board.set_host_baud(host_rate());
        Board::Run r = Board::Run::idle;
        // A host that does not read holds the board back rather than letting
        // its output pile up without end.
        bool backlog = out.size() > max_backlog;
        if (backlog) {
            r = Board::Run::limit;
        } else if (board.powered()) {
            if (config.realtime) {
                States w = wall_states();
                board.idle_advance(w);
                r = board.run(w);
            } else {
                r = board.run(board.now() + fast_slice);
            }
        }
        if (r == Board::Run::ended)
            break;
        while (!out.empty() && !closed) {
            ssize_t n = write(master, out.data(), out.size());
            if (n > 0) {
                out.erase(out.begin(), out.begin() + n);
            } else if (n < 0 && errno == EAGAIN) {
                break;
            } else {
                out.clear(); // nobody listens (EIO): the bytes are gone
            }
        }
        if (closed)
            out.clear();

        // Microseconds to wait for the host, a signal or a new host; -1: no
        // limit. In real time the board wakes for its next event to the
        // microsecond, so that answers leave when their line time is over and
        // not on a millisecond grid.
        long timeout_us = -1;
        if (backlog)
            timeout_us = 10000;
        else if (r != Board::Run::idle)
            timeout_us = config.realtime ? realtime_step_us : 0;
        else if (closed && watch < 0)
            timeout_us = 20000; // POLLHUP stays until a new host opens the slave
        else if (config.realtime && board.scheduler().next_time() != never) {
            double us = static_cast<double>(board.scheduler().next_time() - board.now()) * 1e6 /
                        board.clock_hz();
            timeout_us = us < realtime_step_us ? realtime_step_us : static_cast<long>(us);
        }
        // While nobody has the slave open the master reports POLLHUP at once:
        // with inotify it is left out of the poll until a host comes.
        bool watch_master = !closed || watch < 0;
        pollfd fds[3] = {{watch_master ? master : -1, static_cast<short>(closed ? 0 : POLLIN), 0},
                         {signal_pipe[0], POLLIN, 0},
                         {watch, POLLIN, 0}};
        if (!out.empty() && !closed)
            fds[0].events |= POLLOUT;
        timespec limit = {timeout_us / 1000000, (timeout_us % 1000000) * 1000};
        int rc = ppoll(fds, 3, timeout_us < 0 ? nullptr : &limit, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (watch >= 0 && (fds[2].revents & POLLIN)) {
            alignas(inotify_event) char events[4096];
            ssize_t n = read(watch, events, sizeof events);
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                auto* e = reinterpret_cast<inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_OPEN) {
                    if (openers++ == 0)
                        host_came();
                } else if (e->mask & IN_CLOSE) {
                    if (openers == 0 || --openers == 0) {
                        take_input(); // what the host wrote before it closed
                        host_left();
                    }
                }
            }
            continue;
        }
        if (watch < 0) {
            if (closed) {
                pollfd probe = {master, POLLIN, 0};
                poll(&probe, 1, 0);
                if (!(probe.revents & POLLHUP))
                    host_came();
                continue;
            }
            if (fds[0].revents & POLLHUP) {
                host_left();
                continue;
            }
        }
        if (!closed && (fds[0].revents & POLLIN))
            take_input();
    }
    if (watch >= 0)
        close(watch);
    trace.log(board.now(), "board", "stopped");
    remove_link(config.link, slave.c_str());
    close(master);
    return 0;
}

} // namespace board
