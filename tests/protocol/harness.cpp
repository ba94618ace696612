#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

harness_config harness;

namespace {

double now_s()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void fail(const std::string &what) { throw std::runtime_error(what); }

// fork + exec in `dir` with stdin/stderr redirected; stdout goes to stderr's file.
int spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &in_file,
          const std::string &err_file)
{
    pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int in = open(in_file.empty() ? "/dev/null" : in_file.c_str(), O_RDONLY);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(err, 1);
        dup2(err, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int wait_for(int pid, double kill_after, double *cpu_seconds = nullptr)
{
    double deadline = now_s() + kill_after;
    for (;;) {
        int status;
        rusage usage;
        pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid) {
            if (cpu_seconds)
                *cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (now_s() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 999;   // hung: no exit status of tarn can be this
        }
        usleep(2000);
    }
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string crlf_to_lf(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

// The command that runs a program: natively, or through the Wine script.
std::vector<std::string> command(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> argv;
    if (under_wine()) {
        argv = {"/bin/sh", harness.wine_env, "run", program};
    } else {
        argv = {program};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string wine_root() { return harness.work + "/wine"; }

}  // namespace

std::string srec_text(const image_parts &parts)
{
    std::string text = "S00600004844521B\n";
    char line[128];
    for (const auto &[start, bytes] : parts) {
        for (size_t at = 0; at < bytes.size(); at += 16) {
            size_t n = bytes.size() - at < 16 ? bytes.size() - at : 16;
            unsigned address = start + static_cast<unsigned>(at);
            unsigned sum = static_cast<unsigned>(n + 4) + (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF);
            int len = std::snprintf(line, sizeof line, "S2%02X%06X", static_cast<unsigned>(n + 4), address);
            for (size_t i = 0; i < n; ++i) {
                len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%02X", bytes[at + i]);
                sum += bytes[at + i];
            }
            std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%02X\n", ~sum & 0xFF);
            text += line;
        }
    }
    return text + "S804000000FB\n";
}

run_folder::run_folder()
{
    std::string pattern = harness.work + "/run.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        fail("mkdtemp failed in " + harness.work);
    dir_ = buffer.data();
    if (under_wine()) {
        // A COM slot: COMn maps through the registry to wine/tty/comn.
        struct stat slots;
        if (stat((wine_root() + "/slots").c_str(), &slots) != 0)
            fail("no Wine environment: run wine-env.sh setup first");
        for (int n = 2;; ++n) {
            if (n > 64) {
                usleep(50000);
                n = 2;
            }
            std::string lock = wine_root() + "/slots/" + std::to_string(n) + ".lock";
            int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                slot_fd_ = fd;
                port_ = "COM" + std::to_string(n);
                link_ = wine_root() + "/tty/com" + std::to_string(n);
                break;
            }
            if (fd >= 0)
                close(fd);
        }
    } else {
        port_ = "tty";            // relative to the run folder: short enough for the copy
        link_ = dir_ + "/tty";
    }
    use_port(port_);
}

void run_folder::use_port(const std::string &port)
{
    // The configured copy, made the way a user makes it.
    std::string base = under_wine() ? "tarn.exe" : "tarn";
    std::string original = dir_ + "/" + base;
    std::string data = slurp(harness.tarn);
    {
        std::ofstream out(original, std::ios::binary);
        out << data;
    }
    chmod(original.c_str(), 0755);
    write_file("port.txt", port + "\n");
    int pid = spawn(command(under_wine() ? base : original, {"-config"}), dir_, dir_ + "/port.txt",
                    dir_ + "/config.txt");
    int status = wait_for(pid, 60);
    copy_ = dir_ + "/n-" + base;
    struct stat st;
    if (status != 0 || stat(copy_.c_str(), &st) != 0)
        fail("configured copy failed: " + slurp(dir_ + "/config.txt"));
    unlink(original.c_str());
}

run_folder::~run_folder()
{
    if (peer_pid_ > 0) {
        kill(peer_pid_, SIGKILL);
        waitpid(peer_pid_, nullptr, 0);
    }
    if (slot_fd_ >= 0) {
        unlink(link_.c_str());
        close(slot_fd_);
    }
    if (!std::getenv("PROTOCOL_KEEP"))
        std::system(("rm -rf '" + dir_ + "'").c_str());
}

void run_folder::write_file(const std::string &name, const std::string &text) const
{
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << text;
}

std::string run_folder::read_file(const std::string &name) const { return slurp(dir_ + "/" + name); }

void run_folder::start_peer(const std::vector<std::string> &options)
{
    unlink(link_.c_str());
    std::vector<std::string> argv = {harness.peer, "--link", link_, "--log", dir_ + "/peer.log",
                                     "--flash-out", dir_ + "/peer.mem"};
    argv.insert(argv.end(), options.begin(), options.end());
    peer_pid_ = spawn(argv, dir_, "", dir_ + "/peer.err");
    double deadline = now_s() + 10;
    struct stat st;
    while (lstat(link_.c_str(), &st) != 0) {
        if (now_s() > deadline || waitpid(peer_pid_, nullptr, WNOHANG) == peer_pid_)
            fail("peer did not start: " + slurp(dir_ + "/peer.err"));
        usleep(2000);
    }
}

int run_folder::spawn_tarn(const std::vector<std::string> &args, const std::string &err_file)
{
    return spawn(command(copy_, args), dir_, "", dir_ + "/" + err_file);
}

int run_folder::wait_tarn(int pid, double kill_after, double *cpu_seconds)
{
    return wait_for(pid, kill_after, cpu_seconds);
}

run_outcome run_folder::run_tarn(const std::vector<std::string> &args, double kill_after)
{
    run_outcome outcome;
    double start = now_s();
    int pid = spawn_tarn(args, "tarn.err");
    outcome.status = wait_tarn(pid, kill_after, &outcome.cpu_seconds);
    outcome.seconds = now_s() - start;
    outcome.err = crlf_to_lf(read_file("tarn.err"));
    return outcome;
}

void run_folder::stop_peer(run_outcome &outcome)
{
    if (peer_pid_ <= 0)
        return;
    kill(peer_pid_, SIGTERM);
    wait_for(peer_pid_, 10);
    peer_pid_ = -1;
    std::istringstream log(read_file("peer.log"));
    char direction;
    int rate;
    std::string hex;
    while (log >> direction >> rate >> hex)
        outcome.log.push_back({direction == '<', rate, static_cast<int>(std::stoul(hex, nullptr, 16))});
    std::string memory = read_file("peer.mem");
    outcome.memory.assign(memory.begin(), memory.end());
}

run_outcome run_case(const image_parts &parts, const std::vector<std::string> &peer_options,
                     const std::vector<std::string> &tarn_args, const std::string &srec_name)
{
    run_folder folder;
    folder.write_file(srec_name, srec_text(parts));
    folder.start_peer(peer_options);
    std::vector<std::string> args = tarn_args;
    args.push_back(srec_name);
    run_outcome outcome = folder.run_tarn(args);
    folder.stop_peer(outcome);
    return outcome;
}
