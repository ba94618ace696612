// h8board's far ends under abuse, as a program: the console on a raw
// terminal and its escape, stop signals, a console whose reader has gone,
// side files that cannot be written, and floods on every far end.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "process.h"
#include "raw_line.h"

namespace {

std::string program(const std::string& name) { return std::string(BOARD_TEST_ASM_DIR) + "/" + name; }

// h8board with its standard streams on the given descriptors (-1: not
// open) and stderr on a file; -1 on failure.
pid_t start_board(const std::vector<std::string>& args, int in, int out, const std::string& err)
{
    std::vector<std::string> all = {H8BOARD_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || dup2(e, 2) < 0)
            _exit(126);
        for (int fd : {0, 1}) {
            int from = fd == 0 ? in : out;
            if (from < 0 ? close(fd) != 0 : dup2(from, fd) < 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

long resident_kib(pid_t pid)
{
    std::string status = support::read_file("/proc/" + std::to_string(pid) + "/status");
    auto at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Reads what has come on `fd` until `text` is there (or 10 s have passed).
bool read_until(int fd, std::string& got, const std::string& text)
{
    double end = support::now_s() + 10;
    while (got.find(text) == std::string::npos && support::now_s() < end) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
    }
    return got.find(text) != std::string::npos;
}

struct ServerE2E : ::testing::Test {
    std::string dir = support::make_temp_dir("/tmp/h8srv-");
    std::string flash_out = dir + "/flash.bin";
    ~ServerE2E() override { support::remove_tree(dir); }
    std::string err() const { return support::read_file(dir + "/err"); }
    bool flash_written() const { return support::read_file(flash_out).size() == 131072; }
};

// The console on a terminal (a pseudo-terminal here): raw while h8board
// runs, so Ctrl-C is a byte for the program; Ctrl-] Ctrl-] sends one Ctrl-],
// Ctrl-] q ends h8board with status 0 and --flash-out written, and the
// terminal gets its settings back.
TEST_F(ServerE2E, ConsoleEscapeOnARawTerminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    pid_t pid = start_board({"--run", "--console", "--flash-in", program("run_greet.mot"), "--exit-on-sleep",
                             "--flash-out", flash_out},
                            slave, slave, dir + "/err");
    ASSERT_GT(pid, 0);
    std::string got;
    ASSERT_TRUE(read_until(master, got, "hello")) << got;
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG)) << "the terminal is not raw";
    // 0x03 reaches the program (answered as 0x23), and so does one 0x1d
    // (answered as 0x3d); then the escape.
    ASSERT_EQ(write(master, "a\x03\x1d\x1d", 4), 4);
    ASSERT_TRUE(read_until(master, got, "A#=")) << got;
    ASSERT_EQ(write(master, "\x1dq", 2), 2);
    support::Finished f = support::wait_for(pid, 10);
    EXPECT_TRUE(f.exited);
    EXPECT_EQ(f.status, 0) << err(); // not 3, the program's count had the q reached it
    EXPECT_TRUE(flash_written());
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(slave);
    close(master);
}

// A stop signal ends the run at once with status 0 and --flash-out
// written: on the console (input not a terminal, so Ctrl-C is SIGINT) and on
// a pseudo-terminal; SIGHUP (a terminal closed) as SIGTERM.
TEST_F(ServerE2E, StopSignalsWriteFlashOut)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool console : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (console ? " on the console" : " on the pty"));
            std::remove(flash_out.c_str());
            int in[2], out[2];
            ASSERT_EQ(pipe(in), 0);
            ASSERT_EQ(pipe(out), 0);
            std::vector<std::string> args = {"--run", "--flash-in", program("run_greet.mot"), "--flash-out", flash_out};
            if (console)
                args.push_back("--console");
            else
                args.insert(args.end(), {"--link", dir + "/p"});
            pid_t pid = start_board(args, in[0], out[1], dir + "/err");
            close(in[0]);
            close(out[1]);
            std::string got;
            EXPECT_TRUE(read_until(out[0], got, console ? "hello" : "listening on")) << got << err();
            kill(pid, sig);
            support::Finished f = support::wait_for(pid, 10);
            EXPECT_TRUE(f.exited);
            EXPECT_EQ(f.status, 0) << err();
            EXPECT_TRUE(flash_written());
            close(in[1]);
            close(out[0]);
        }
    }
}

// Standard output a pipe whose reader has gone, or not open at all: the run
// ends (status 1, --flash-out written), whether the program writes or not.
TEST_F(ServerE2E, ConsoleWhoseReaderHasGoneEndsTheRun)
{
    for (bool open_at_all : {true, false}) {
      for (const char* name : {"run_greet.mot", "run_deaf.mot"}) {
        SCOPED_TRACE(std::string(name) + (open_at_all ? "" : ", standard output closed"));
        std::remove(flash_out.c_str());
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        close(out[0]);
        pid_t pid = start_board({"--run", "--console", "--flash-in", program(name), "--flash-out", flash_out},
                                in[0], open_at_all ? out[1] : -1, dir + "/err");
        close(in[0]);
        close(out[1]);
        support::Finished f = support::wait_for(pid, 10);
        EXPECT_TRUE(f.exited);
        EXPECT_FALSE(f.timed_out);
        EXPECT_EQ(f.status, 1);
        EXPECT_NE(err().find("h8board: the console's output has gone"), std::string::npos) << err();
        EXPECT_TRUE(flash_written());
        close(in[1]);
      }
    }
}

// A side file on a device that takes nothing: one message with its name,
// its option and the reason; --flash-out still written; status 1 in place
// of the run's own 5.
TEST_F(ServerE2E, SideFileThatCannotBeWrittenIsReportedOnce)
{
    for (const char* option : {"--ports", "--trace", "--timing-log"}) {
        SCOPED_TRACE(option);
        std::remove(flash_out.c_str());
        support::Spawn s;
        s.argv = {H8BOARD_PATH, "--run", "--link", dir + "/p", "--flash-in", program("run_blink.mot"),
                  "--exit-on-sleep", "--flash-out", flash_out, option, "/dev/full"};
        s.stdout_file = dir + "/out";
        s.stderr_file = dir + "/err";
        support::Finished f = support::run(s, 30);
        EXPECT_TRUE(f.exited);
        EXPECT_EQ(f.status, 1);
        std::string message = std::string("h8board: cannot write /dev/full (") + option + "): " + std::strerror(ENOSPC);
        EXPECT_EQ(err(), message + "\n");
        EXPECT_TRUE(flash_written());
    }
}

// Three seconds of bytes as fast as each far end takes them, to a program
// that never reads: the board stays small, and the writer waits in its
// writes.
TEST_F(ServerE2E, FloodOnEveryFarEndStaysBounded)
{
    for (const char* end : {"console", "SCI0", "SCI1"}) {
        SCOPED_TRACE(end);
        std::string which = end;
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        std::vector<std::string> args = {"--run", "--flash-in", program("run_deaf.mot")};
        if (which == "console")
            args.push_back("--console");
        else
            args.insert(args.end(), {"--link", dir + "/p", "--link0", dir + "/p0"});
        pid_t pid = start_board(args, in[0], out[1], dir + "/err");
        close(in[0]);
        close(out[1]);
        int fd = in[1];
        if (which != "console") {
            std::string got;
            ASSERT_TRUE(read_until(out[0], got, "listening on")) << got << err();
            fd = open_raw_line(dir + (which == "SCI0" ? "/p0" : "/p"), B9600);
            ASSERT_GE(fd, 0);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::vector<char> chunk(65536, 0x55);
        long most = 0;
        std::size_t taken = 0;
        double stop = support::now_s() + 3;
        while (support::now_s() < stop) {
            ssize_t n = write(fd, chunk.data(), chunk.size());
            if (n > 0) {
                taken += static_cast<std::size_t>(n);
                continue;
            }
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 10);
            most = std::max(most, resident_kib(pid));
        }
        most = std::max(most, resident_kib(pid));
        EXPECT_GT(most, 0);
        EXPECT_LT(most, 100 * 1024) << taken << " bytes taken";
        kill(pid, SIGTERM);
        support::Finished f = support::wait_for(pid, 10);
        EXPECT_EQ(f.status, 0) << err();
        close(fd);
        if (fd != in[1])
            close(in[1]);
        close(out[0]);
    }
}

// SCI0's far end is there but does not read: once 65,536 bytes wait, they
// are dropped with a line in the trace, as a receiver that nobody empties
// overruns (SCI0 does not hold the board back), and the run goes on to its
// time limit.
TEST_F(ServerE2E, Sci0BytesNobodyReadsAreDroppedWithATraceLine)
{
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = start_board({"--run", "--flash-in", program("run_chatter0.mot"), "--link", dir + "/p", "--link0",
                             dir + "/p0", "--time-limit", "6", "--trace", dir + "/trace"},
                            in[0], out[1], dir + "/err");
    close(in[0]);
    close(out[1]);
    std::string got;
    ASSERT_TRUE(read_until(out[0], got, "listening on")) << got << err();
    int fd = open_raw_line(dir + "/p0", B9600);
    ASSERT_GE(fd, 0);
    support::Finished f = support::wait_for(pid, 60);
    EXPECT_EQ(f.status, 3) << err();
    std::string trace = support::read_file(dir + "/trace");
    EXPECT_NE(trace.find("board SCI0: 65537 bytes nobody read dropped (65537 so far)"), std::string::npos);
    // 6 s at 50,000 characters a second: a few times 65,537 bytes.
    int drops = 0;
    for (std::size_t at = trace.find("nobody read dropped"); at != std::string::npos;
         at = trace.find("nobody read dropped", at + 1))
        ++drops;
    EXPECT_GE(drops, 1);
    EXPECT_LE(drops, 5);
    close(fd);
    close(in[1]);
    close(out[0]);
}

} // namespace
