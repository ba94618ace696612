/*
 * Runs child programs for the tests by fork and execve, with their streams on files, and measures
 * them. start notes each pid's start time in a map shared with reap, which turns the wait status
 * into a Finished and drops the entry. A started pid must therefore go through wait_for or stop,
 * once. The file helpers return plain values, and wait_for_text polls a child's output without
 * reaping it.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace e2e {

static std::map<int, double> started_at;

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void redirect(const std::string &path, int fd, int flags)
{
    const char *p = path.empty() ? "/dev/null" : path.c_str();
    int f = open(p, flags, 0644);
    // In the forked child, _exit ends at once without flushing stdio buffers copied from the
    // parent. Status 126 means the set-up failed, 127 that execve did.
    if (f < 0) _exit(126);
    dup2(f, fd);
    close(f);
}

int start(const Spawn &s)
{
    std::vector<char *> args;
    for (const auto &a : s.argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // envs is filled completely before envp takes pointers into it, since a growing vector moves
    // its strings.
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
        setpgid(0, 0);          // our own group: no terminal signals from ctest
        // The folder changes before the files are opened, so relative stream paths and a relative
        // argv[0] are resolved in s.cwd.
        if (!s.cwd.empty() && chdir(s.cwd.c_str()) != 0) _exit(126);
        redirect(s.stdin_file, 0, O_RDONLY);
        redirect(s.stdout_file, 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(s.stderr_file, 2, O_WRONLY | O_CREAT | O_TRUNC);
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
    f.cpu_s = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 +
              ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    if (WIFEXITED(wstatus)) {
        f.exited = true;
        f.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        f.signal = WTERMSIG(wstatus);
    }
    return f;
}

// Polls every 2 ms. The child is checked before the clock, so one that has already ended is reaped
// normally even with a limit of 0. A wait error other than EINTR gives a default Finished, with
// exited false and status -1.
Finished wait_for(int pid, double limit_s)
{
    double end = now_s() + limit_s;
    int wstatus = 0;
    rusage ru{};
    for (;;) {
        int r = wait4(pid, &wstatus, WNOHANG, &ru);
        if (r == pid) return reap(pid, wstatus, ru, false);
        if (r < 0 && errno != EINTR) {
            Finished f;
            return f;
        }
        if (now_s() > end) break;
        usleep(2000);
    }
    // A child that ends just before this kill is still an unreaped zombie, so its pid cannot
    // belong to another process yet; it is reported as timed out all the same.
    kill(pid, SIGKILL);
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

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool file_exists(const std::string &path)
{
    struct stat st;
    // lstat looks at the name itself, so a symbolic link counts even when its target does not
    // exist.
    return lstat(path.c_str(), &st) == 0;
}

bool wait_for_text(const std::string &path, const std::string &needle,
                   double limit_s, int pid)
{
    double end = now_s() + limit_s;
    while (now_s() < end) {
        if (read_file(path).find(needle) != std::string::npos) return true;
        if (pid > 0) {
            siginfo_t info{};
            // WNOWAIT leaves the child to be reaped by wait_for later. With WNOHANG the call also
            // returns 0 while the child runs, and si_pid then stays 0.
            if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                // gone: one last look, the text may have come just before
                return read_file(path).find(needle) != std::string::npos;
            }
        }
        usleep(5000);
    }
    return false;
}

std::string make_temp_dir()
{
    char tmpl[] = "/tmp/tXXXXXX";
    if (!mkdtemp(tmpl)) return "";
    return tmpl;
}

void remove_tree(const std::string &dir)
{
    // Only names starting with /tmp/t and at least 8 characters long reach rm, so the empty string
    // make_temp_dir returns on failure does nothing.
    if (dir.size() < 8 || dir.compare(0, 6, "/tmp/t") != 0) return;
    Spawn s;
    s.argv = {"/bin/rm", "-rf", dir};
    run(s, 30);
}

}  // namespace e2e
