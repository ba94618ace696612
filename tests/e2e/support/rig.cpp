#include "rig.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace e2e {

const Tools &tools()
{
    static const Tools t{E2E_TARN, E2E_H8BOARD, E2E_SRECCAT,
                         E2E_TARN_EXE, E2E_WINE, E2E_WINE_ENV};
    return t;
}

// Under Wine when the build has tarn.exe and the test runs with a Wine root
// (TARN_WINE_ROOT, prepared by the Wine script's "setup").
bool Rig::wine()
{
    const char *root = std::getenv("TARN_WINE_ROOT");
    return root && *root && *E2E_TARN_EXE && *E2E_WINE_ENV;
}

static std::string crlf_to_lf(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

Rig::Rig() : dir_(make_temp_dir())
{
    if (!wine()) {
        link_ = path("p");       // /tmp/tXXXXXX/p: within the 15 characters of the entry
        port_ = link_;
        return;
    }
    // A free COM slot: COMn reaches ROOT/tty/comn through Wine's registry.
    std::string root = std::getenv("TARN_WINE_ROOT");
    for (int round = 0; round < 2000 && slot_fd_ < 0; ++round) {
        for (int n = 2; n <= 64; ++n) {
            std::string lock = root + "/slots/" + std::to_string(n) + ".lock";
            int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                slot_fd_ = fd;
                port_ = "COM" + std::to_string(n);
                link_ = root + "/tty/com" + std::to_string(n);
                break;
            }
            if (fd >= 0) close(fd);
        }
        if (slot_fd_ < 0) usleep(50000);
    }
}

Rig::~Rig()
{
    for (int pid : tarns_) stop(pid, SIGKILL, 5);
    if (board_pid_ > 0) stop(board_pid_, SIGKILL, 5);
    if (slot_fd_ >= 0) {
        unlink(link_.c_str());
        close(slot_fd_);
    }
    if (!getenv("E2E_KEEP")) remove_tree(dir_);
}

std::vector<std::string> Rig::command(const std::string &program) const
{
    if (wine()) return {"/bin/sh", E2E_WINE_ENV, "run", program};
    return {path(program)};
}

std::string Rig::board_log() const
{
    return "board stdout: " + read_file(path("board.out")) +
           "\nboard stderr: " + read_file(path("board.err"));
}

bool Rig::start_board(const std::vector<std::string> &extra)
{
    if (dir_.empty()) {
        why_ = "no temporary folder";
        return false;
    }
    Spawn s;
    s.argv = {tools().h8board, "--link", link(), "--flash-out", flash_out()};
    s.argv.insert(s.argv.end(), extra.begin(), extra.end());
    s.cwd = dir_;
    s.stdout_file = path("board.out");
    s.stderr_file = path("board.err");
    board_pid_ = start(s);
    if (board_pid_ < 0) {
        why_ = "h8board did not start";
        return false;
    }
    // Ready: "h8board: listening on PATH" and the link in place.
    if (!wait_for_text(path("board.out"), "listening on " + link() + "\n", 20, board_pid_) ||
        !file_exists(link())) {
        why_ = "h8board not ready; " + board_log();
        Finished f = stop(board_pid_, SIGKILL, 5);
        (void)f;
        board_pid_ = -1;
        return false;
    }
    return true;
}

bool Rig::stop_board(std::string &flash)
{
    if (board_pid_ < 0) {
        why_ = "board not running";
        return false;
    }
    Finished f = stop(board_pid_, SIGTERM, 20);
    board_end_ = f;
    board_pid_ = -1;
    if (f.timed_out) {
        why_ = "h8board did not end on SIGTERM; " + board_log();
        return false;
    }
    flash = read_file(flash_out());
    if (flash.size() != 0x20000) {
        why_ = "flash-out has " + std::to_string(flash.size()) + " bytes; " + board_log();
        return false;
    }
    return true;
}

bool Rig::configure()
{
    if (link_.empty()) {
        why_ = "no port for this run";
        return false;
    }
    write_file(path("entry.txt"), port_ + "\n");
    Spawn s;
    if (wine()) {
        // the copy is made from a tarn.exe in the folder, as a user would
        write_file(path("tarn.exe"), read_file(tools().tarn_exe));
        s.argv = command("tarn.exe");
    } else {
        s.argv = {tools().tarn};
    }
    s.argv.push_back("-config");
    s.cwd = dir_;
    s.stdin_file = path("entry.txt");
    s.stdout_file = path("config.out");
    s.stderr_file = path("config.err");
    Finished f = run(s, 60);
    if (!f.exited || f.status != 0 || !file_exists(copy())) {
        why_ = "tarn -config failed (status " + std::to_string(f.status) +
               "): " + read_file(path("config.err"));
        return false;
    }
    return true;
}

int Rig::start_tarn(const std::vector<std::string> &args, const std::string &tag)
{
    Spawn s;
    s.argv = command(wine() ? "n-tarn.exe" : "n-tarn");
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.cwd = dir_;
    s.stdout_file = path(tag + ".out");
    s.stderr_file = path(tag + ".err");
    int pid = start(s);
    if (pid > 0) tarns_.push_back(pid);
    return pid;
}

TarnRun Rig::finish_tarn(int pid, const std::string &tag, double limit_s)
{
    TarnRun r;
    r.end = wait_for(pid, limit_s);
    for (auto it = tarns_.begin(); it != tarns_.end(); ++it)
        if (*it == pid) {
            tarns_.erase(it);
            break;
        }
    r.err = read_file(path(tag + ".err"));
    r.out = read_file(path(tag + ".out"));
    if (wine()) {
        r.err = crlf_to_lf(r.err);
        r.out = crlf_to_lf(r.out);
    }
    return r;
}

TarnRun Rig::run_tarn(const std::vector<std::string> &args, double limit_s)
{
    static int serial = 0;
    std::string tag = "tarn" + std::to_string(++serial);
    int pid = start_tarn(args, tag);
    if (pid < 0) return TarnRun{};
    return finish_tarn(pid, tag, limit_s);
}

}  // namespace e2e
