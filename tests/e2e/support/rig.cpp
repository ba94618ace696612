/*
 * Ties one temporary folder, one board process and the runs of a configured tarn together for a
 * test. The constructor picks the link and port, start_board serves the link, and configure makes
 * the copy that start_tarn runs. Every process writes to files in the folder, which are read back
 * once it has ended. Failures of the board and of configure leave their reason in why_.
 */
#include "rig.h"

#include <csignal>
#include <cstdlib>

#include "configured_copy.h"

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

Rig::Rig() : dir_(make_temp_dir())
{
    if (!wine()) {
        // 12 characters of folder name plus "/p" make 14.
        link_ = path("p");       // /tmp/tXXXXXX/p: within the 15 characters of the entry
        port_ = link_;
        return;
    }
    // A free COM slot: COMn reaches ROOT/tty/comn through Wine's registry.
    if (slot_.acquire(std::getenv("TARN_WINE_ROOT"))) {
        port_ = slot_.port();
        link_ = slot_.link();
    }
}

Rig::~Rig()
{
    // Processes go first, then the slot, then the folder they work in. A board_pid_ of -1 must not
    // reach kill, where it would address every process the test may signal.
    for (int pid : tarns_) stop(pid, SIGKILL, 5);
    if (board_pid_ > 0) stop(board_pid_, SIGKILL, 5);
    slot_.release();
    if (!getenv("E2E_KEEP")) remove_tree(dir_);
}

std::vector<std::string> Rig::command(const std::string &program) const
{
    if (wine()) return support::wine_command(E2E_WINE_ENV, program);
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
    s.own_group = true;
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
        // The board is already stopped here; -1 keeps the destructor from signalling that pid
        // again and makes stop_board answer "board not running".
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
    // The flash file is read only after the board has ended. A full image has 0x20000 = 131072
    // bytes; with another size `flash` still receives what was read, but the result is false.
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
    support::MadeCopy made = support::make_configured_copy(
        {wine() ? tools().tarn_exe : tools().tarn, dir_, port_, wine() ? E2E_WINE_ENV : ""});
    why_ = made.why;
    return made.ok;
}

// The tag names the output files, so runs that overlap need different tags, and finish_tarn must
// get the same one. The pid stays in tarns_ until then, for the destructor to stop if a test gives
// up early.
int Rig::start_tarn(const std::vector<std::string> &args, const std::string &tag)
{
    Spawn s;
    s.argv = command(wine() ? "n-tarn.exe" : "n-tarn");
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.cwd = dir_;
    s.own_group = true;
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
            // A finished pid must leave the list, as the system may give it to another process.
            // The erase invalidates the iterator, hence the break.
            tarns_.erase(it);
            break;
        }
    r.err = read_file(path(tag + ".err"));
    r.out = read_file(path(tag + ".out"));
    if (wine()) {
        r.err = support::crlf_to_lf(r.err);
        r.out = support::crlf_to_lf(r.out);
    }
    return r;
}

TarnRun Rig::run_tarn(const std::vector<std::string> &args, double limit_s)
{
    // The counter is shared by all Rig objects in the process and gives tarn1, tarn2 and so on, so
    // successive runs keep separate files.
    static int serial = 0;
    std::string tag = "tarn" + std::to_string(++serial);
    int pid = start_tarn(args, tag);
    if (pid < 0) return TarnRun{};
    return finish_tarn(pid, tag, limit_s);
}

}  // namespace e2e
