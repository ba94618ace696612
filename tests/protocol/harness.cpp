/*
 * Builds a private folder for one test run, starts the scripted peer and the configured tarn in it
 * as child processes, and turns what they leave behind into a run_outcome. The global harness
 * settings must be filled in before the first run_folder is made, since they give the paths and
 * decide between native and Wine runs. The peer has to be up before tarn starts, and its log and
 * memory are read after it has ended. Failures of the setup itself are thrown as
 * std::runtime_error, while tarn's own failures come back as a status.
 */
#include "harness.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "configured_copy.h"
#include "files.h"
#include "process.h"
#include "wine.h"

harness_config harness;

namespace {

void fail(const std::string &what) { throw std::runtime_error(what); }

// Starts argv in `dir` with stdin from in_file (empty: /dev/null) and both
// output streams on err_file.
int spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &in_file,
          const std::string &err_file)
{
    support::Spawn s;
    s.argv = argv;
    // Relative names, such as the port "tty" and the S-record file, resolve because the child runs
    // inside the run folder.
    s.cwd = dir;
    s.stdin_file = in_file;
    s.stdout_file = s.stderr_file = err_file;
    int pid = support::start(s);
    if (pid < 0)
        fail("fork failed");
    return pid;
}

int wait_for(int pid, double kill_after, double *cpu_seconds = nullptr)
{
    support::Finished f = support::wait_for(pid, kill_after);
    if (cpu_seconds)
        *cpu_seconds = f.cpu_s;
    if (f.timed_out)
        return 999;   // hung: no exit status of tarn can be this
    // Death by a signal is folded into the status as shells do it: SIGSEGV (11) gives 139.
    return f.exited ? f.status : 128 + f.signal;
}

// The command that runs a program: natively, or through the Wine script.
std::vector<std::string> command(const std::string &program, const std::vector<std::string> &args)
{
    if (under_wine())
        return support::wine_command(harness.wine_env, program, args);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string wine_root() { return harness.work + "/wine"; }

}  // namespace

// Each part is cut into S2 records of up to 16 data bytes; 20 bytes at 0x1000 become 16 at 0x1000
// and 4 at 0x1010. Addresses must fit in 24 bits, and an empty part adds no record.
std::string srec_text(const image_parts &parts)
{
    std::string text = "S00600004844521B\n";
    char line[128];
    for (const auto &[start, bytes] : parts) {
        for (size_t at = 0; at < bytes.size(); at += 16) {
            size_t n = bytes.size() - at < 16 ? bytes.size() - at : 16;
            unsigned address = start + static_cast<unsigned>(at);
            // The count covers three address bytes, the data and the checksum byte, hence n + 4.
            unsigned sum = static_cast<unsigned>(n + 4) + (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF);
            int len = std::snprintf(line, sizeof line, "S2%02X%06X", static_cast<unsigned>(n + 4), address);
            for (size_t i = 0; i < n; ++i) {
                len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%02X", bytes[at + i]);
                sum += bytes[at + i];
            }
            // The checksum is the complement of the sum's low byte: one byte FF at address 0 sums
            // to 0x104, so the record ends in FB.
            std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%02X\n", ~sum & 0xFF);
            text += line;
        }
    }
    return text + "S804000000FB\n";
}

run_folder::run_folder()
{
    dir_ = support::make_temp_dir(harness.work + "/run.");
    if (dir_.empty())
        fail("mkdtemp failed in " + harness.work);
    if (under_wine()) {
        struct stat slots;
        if (stat((wine_root() + "/slots").c_str(), &slots) != 0)
            fail("no Wine environment: run wine-env.sh setup first");
        if (!slot_.acquire(wine_root(), 600))
            fail("no free COM slot in " + wine_root());
        port_ = slot_.port();
        link_ = slot_.link();
    } else {
        port_ = "tty";            // relative to the run folder: short enough for the copy
        link_ = dir_ + "/tty";
    }
    use_port(port_);
}

void run_folder::use_port(const std::string &port)
{
    // The configured copy, made the way a user makes it.
    support::MadeCopy made = support::make_configured_copy({harness.tarn, dir_, port, harness.wine_env});
    if (!made.ok)
        fail("configured copy failed: " + made.why);
    copy_ = made.copy;
    unlink(made.original.c_str());
}

run_folder::~run_folder()
{
    // Still positive when a test ended without stop_peer; the peer is killed and reaped before its
    // folder goes.
    if (peer_pid_ > 0) {
        kill(peer_pid_, SIGKILL);
        waitpid(peer_pid_, nullptr, 0);
    }
    slot_.release();
    if (!std::getenv("PROTOCOL_KEEP"))
        support::remove_tree(dir_);
}

void run_folder::write_file(const std::string &name, const std::string &text) const
{
    support::write_file(dir_ + "/" + name, text);
}

std::string run_folder::read_file(const std::string &name) const { return support::read_file(dir_ + "/" + name); }

void run_folder::start_peer(const std::vector<std::string> &options)
{
    // A link left by an earlier peer would end the wait below at once, before the new peer is
    // ready.
    unlink(link_.c_str());
    std::vector<std::string> argv = {harness.peer, "--link", link_, "--log", dir_ + "/peer.log",
                                     "--flash-out", dir_ + "/peer.mem"};
    argv.insert(argv.end(), options.begin(), options.end());
    peer_pid_ = spawn(argv, dir_, "", dir_ + "/peer.err");
    double deadline = support::now_s() + 10;
    struct stat st;
    while (lstat(link_.c_str(), &st) != 0) {
        // A peer that exits early, for example on a bad option, is noticed here without waiting
        // out the 10 seconds.
        if (support::now_s() > deadline || waitpid(peer_pid_, nullptr, WNOHANG) == peer_pid_)
            fail("peer did not start: " + read_file("peer.err"));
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
    double start = support::now_s();
    int pid = spawn_tarn(args, "tarn.err");
    outcome.status = wait_tarn(pid, kill_after, &outcome.cpu_seconds);
    outcome.seconds = support::now_s() - start;
    outcome.err = support::crlf_to_lf(read_file("tarn.err"));
    return outcome;
}

void run_folder::stop_peer(run_outcome &outcome)
{
    // A second call leaves the outcome as it is.
    if (peer_pid_ <= 0)
        return;
    // SIGTERM lets the peer close its log and write its memory file, which SIGKILL would prevent;
    // both are complete once it has exited.
    kill(peer_pid_, SIGTERM);
    wait_for(peer_pid_, 10);
    peer_pid_ = -1;
    std::istringstream log(read_file("peer.log"));
    char direction;
    int rate;
    std::string hex;
    // The value is read as text because it is hexadecimal: "< 9600 55" becomes from_host true,
    // rate 9600, value 0x55.
    while (log >> direction >> rate >> hex)
        outcome.log.push_back({direction == '<', rate, static_cast<int>(std::stoul(hex, nullptr, 16))});
    std::string memory = read_file("peer.mem");
    outcome.memory.assign(memory.begin(), memory.end());
}

run_outcome run_case(const image_parts &parts, const std::vector<std::string> &peer_options,
                     const std::vector<std::string> &tarn_args, const std::string &srec_name)
{
    // The folder is removed on return, so everything a test checks must already be in the outcome.
    run_folder folder;
    folder.write_file(srec_name, srec_text(parts));
    folder.start_peer(peer_options);
    std::vector<std::string> args = tarn_args;
    args.push_back(srec_name);
    run_outcome outcome = folder.run_tarn(args);
    folder.stop_peer(outcome);
    return outcome;
}
