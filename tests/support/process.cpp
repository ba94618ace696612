/*
 * Starts children with fork and execve, polls them against a monotonic deadline, and turns their
 * wait status and resource use into a Finished. A pid passes from start to wait_for, which reaps
 * it through reap; the table of start times links the two ends. OutputChild puts the same calls
 * around a pipe and gathers what the child writes. A child must be reaped through wait_for for its
 * wall time to be known and its table entry removed.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"

extern char **environ;

namespace support {

static std::map<int, double> started_at;

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

static void redirect(const std::string &path, int fd, int flags)
{
    const char *p = path.empty() ? "/dev/null" : path.c_str();
    int f = open(p, flags, 0644);
    // Status 126 means the set-up before exec failed; 127 in start means the exec itself failed.
    if (f < 0) _exit(126);
    dup2(f, fd);
    close(f);
}

// In the child, before exec; only calls that are safe after fork.
static void set_up_child(const Spawn &s)
{
    if (s.own_group) setpgid(0, 0);      // no terminal signals from ctest
    if (!s.cwd.empty() && chdir(s.cwd.c_str()) != 0) _exit(126);
    redirect(s.stdin_file, 0, O_RDONLY);
    if (s.output_fd >= 0) {
        dup2(s.output_fd, 1);
        dup2(s.output_fd, 2);
    } else {
        redirect(s.stdout_file, 1, O_WRONLY | O_CREAT | O_TRUNC);
        // Sharing one open file gives both streams one offset, so their output follows on in
        // order. Two separate opens would each write from offset 0 over the other's text.
        if (!s.stderr_file.empty() && s.stderr_file == s.stdout_file)
            dup2(1, 2);
        else
            redirect(s.stderr_file, 2, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (s.file_size_limit >= 0) {
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(s.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &limit);
        // An ignored signal stays ignored across execve, so this also holds in the started
        // program.
        signal(SIGXFSZ, SIG_IGN);        // a too-large write then fails with EFBIG
    }
}

int start(const Spawn &s)
{
    if (s.argv.empty()) return -1;
    // Both pointer arrays are built before the fork, as allocating memory in the child may not be
    // safe. They point into s.argv and envs, so envs must be complete before envp is filled:
    // growing it could move the strings.
    std::vector<char *> args;
    for (const auto &a : s.argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) envs.push_back(*e);
    for (const auto &e : s.env) envs.push_back(e);
    std::vector<char *> envp;
    for (auto &e : envs) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    double t0 = now_s();
    int pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return -1;
    }
    if (pid == 0) {
        set_up_child(s);
        // A program that cannot be executed still gives start a valid pid; the failure shows later
        // as exit status 127.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    started_at[pid] = t0;
    return pid;
}

static Finished reap(int pid, int wstatus, const rusage &ru, bool timed_out)
{
    Finished f;
    f.timed_out = timed_out;
    f.wall_s = now_s() - started_at[pid];
    started_at.erase(pid);
    f.cpu_s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(wstatus)) {
        f.exited = true;
        f.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        f.signal = WTERMSIG(wstatus);
    }
    return f;
}

Finished wait_for(int pid, double limit_s)
{
    double end = now_s() + limit_s;
    int wstatus = 0;
    rusage ru{};
    for (;;) {
        int r = wait4(pid, &wstatus, WNOHANG, &ru);
        if (r == pid) return reap(pid, wstatus, ru, false);
        // With no such child to wait for, the result is the default one: not exited, status -1,
        // not timed out.
        if (r < 0 && errno != EINTR) return Finished{};
        if (now_s() > end) break;
        usleep(2000);
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait may block. A child that ended by itself just before
    // the kill keeps its real status but still counts as timed out.
    wait4(pid, &wstatus, 0, &ru);
    return reap(pid, wstatus, ru, true);
}

Finished stop(int pid, int sig, double limit_s)
{
    kill(pid, sig);
    return wait_for(pid, limit_s);
}

Finished run(const Spawn &s, double limit_s)
{
    int pid = start(s);
    if (pid < 0) return Finished{};
    return wait_for(pid, limit_s);
}

double cpu_seconds_so_far(int pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so splitting
    // starts after the last ')'.
    auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // Fields after the command: state is field 3; utime 14, stime 15.
    std::vector<std::string> fields;
    std::size_t i = close_paren + 2;
    while (i < stat.size()) {
        std::size_t j = stat.find(' ', i);
        fields.push_back(stat.substr(i, j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    // fields[0] is field 3, so utime is fields[11] and stime fields[12]. At 100 ticks a second,
    // 250 and 50 give 3.0 seconds.
    if (fields.size() < 13) return -1;
    double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

bool OutputChild::start(const std::vector<std::string> &argv)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    Spawn s;
    s.argv = argv;
    s.output_fd = p[1];
    pid = support::start(s);
    // The parent must give up its write end, or read would never report end of file after the
    // child has gone.
    close(p[1]);
    out_ = p[0];
    return pid > 0;
}

bool OutputChild::wait_for(const std::string &text, int timeout_ms)
{
    double end = now_s() + timeout_ms / 1000.0;
    // The search covers everything gathered so far, so text that came during an earlier wait is
    // found at once.
    while (output.find(text) == std::string::npos) {
        int left = static_cast<int>((end - now_s()) * 1000);
        if (left <= 0) return false;
        pollfd f = {out_, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the deadline check, which alone decides
        // when to give up.
        if (poll(&f, 1, left) <= 0) continue;
        char buf[512];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        output.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

int OutputChild::wait_exit(int timeout_ms)
{
    if (pid <= 0) return -1;
    Finished f = support::wait_for(pid, timeout_ms / 1000.0);
    // The pid is reaped and may be reused by the system; forgetting it keeps stop and the
    // destructor from signalling a stranger.
    pid = -1;
    if (f.timed_out) return -1;
    // For example, a child ended by SIGTERM (15) gives 143.
    return f.exited ? f.status : 128 + f.signal;
}

int OutputChild::stop()
{
    if (pid > 0) kill(pid, SIGTERM);
    return wait_exit();
}

OutputChild::~OutputChild()
{
    if (pid > 0) stop();
    if (out_ >= 0) close(out_);
}

}  // namespace support
