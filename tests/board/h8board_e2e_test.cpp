// h8board as a program: started as a subprocess, driven through its
// pseudo-terminal like a host on a serial port.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "raw_line.h"
#include "files.h"
#include "process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ms = std::chrono::milliseconds;

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path)
{
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

Bytes test_program(const char* name) { return read_file(std::string(BOARD_TEST_ASM_DIR) + "/" + name + ".bin"); }

std::string temp_dir() { return support::make_temp_dir("/tmp/h8board-test-"); }

// h8board in a child process, its standard output (and error) on a pipe.
struct BoardProcess : support::OutputChild {
    bool start(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {H8BOARD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return OutputChild::start(argv);
    }
};

// The pause between two looks at a file or a port's state.
void look_again_after(int ms)
{
    pollfd none = {-1, 0, 0};
    poll(&none, 1, ms);
}

// The host's end: the pty slave through the link, raw 8N1.
struct Port {
    int fd = -1;
    // `flush`: drop what is waiting in the port (a host that does not
    // would read what was there before it).
    bool open_link(const std::string& link, speed_t rate = B9600, bool flush = true)
    {
        fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd >= 0 && set_rate(rate, flush);
    }
    bool set_rate(speed_t rate, bool flush = true)
    {
        if (!set_raw_line(fd, rate))
            return false;
        return !flush || tcflush(fd, TCIOFLUSH) == 0;
    }
    void send(const Bytes& b) const
    {
        std::size_t done = 0;
        while (done < b.size()) {
            ssize_t n = write(fd, b.data() + done, b.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN)
                return;
            else if (!writable(1000))
                return;
        }
    }
    // Room in the port for more bytes, within timeout_ms.
    bool writable(int timeout_ms) const
    {
        pollfd f = {fd, POLLOUT, 0};
        return poll(&f, 1, timeout_ms) == 1 && (f.revents & POLLOUT);
    }
    // The bytes waiting in the port for the host to read.
    int unread() const
    {
        int n = 0;
        return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
    }
    // Up to n bytes, waiting at most timeout_ms in all.
    Bytes receive(std::size_t n, int timeout_ms = 5000) const
    {
        Bytes got;
        auto end = std::chrono::steady_clock::now() + ms(timeout_ms);
        while (got.size() < n) {
            int left = static_cast<int>(
                std::chrono::duration_cast<ms>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0)
                break;
            pollfd f = {fd, POLLIN, 0};
            if (poll(&f, 1, left) <= 0)
                continue;
            std::uint8_t buf[256];
            ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
            if (r > 0)
                got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    void close_port()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~Port() { close_port(); }
};

// The boot-mode exchange at 9600 baud; returns the final answer (0xAA when
// the program was started), or -1 when an answer did not come in time.
int boot_upload(Port& port, const Bytes& program)
{
    Bytes first;
    auto end = std::chrono::steady_clock::now() + ms(5000);
    while (first.empty() && std::chrono::steady_clock::now() < end) {
        port.send(Bytes(64, 0x00));
        first = port.receive(1, 50);
    }
    if (first.empty() || first[0] != 0x00)
        return -1;
    port.send({0x55});
    Bytes b;
    do {
        b = port.receive(1);
    } while (!b.empty() && b[0] == 0x00);
    if (b.empty() || b[0] != 0xAA)
        return -1;
    Bytes frame = {static_cast<std::uint8_t>(program.size() >> 8), static_cast<std::uint8_t>(program.size())};
    frame.insert(frame.end(), program.begin(), program.end());
    for (std::uint8_t c : frame) {
        port.send({c});
        if (port.receive(1).size() != 1)
            return -1;
    }
    Bytes answer = port.receive(1, 10000);
    return answer.empty() ? -1 : answer[0];
}

struct UsageCase {
    std::vector<std::string> args;
    int status;
    const char* text;
};

struct H8boardE2E : ::testing::Test {
    std::string dir = temp_dir();
    std::string link = dir + "/ttyH8";
    BoardProcess board;
    Port port;

    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--link", link, "--trace", dir + "/trace"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(board.start(args));
        ASSERT_TRUE(board.wait_for("h8board: listening on " + link + "\n")) << board.output;
    }
    // Waits until the trace holds `text` `times` times (the board brings its
    // trace up to date whenever it waits, and at every host event).
    bool traced(const std::string& text, int times = 1, int timeout_ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + ms(timeout_ms);
        for (;;) {
            std::string trace = read_text(dir + "/trace");
            int seen = 0;
            for (auto at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
                ++seen;
            if (seen >= times)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            look_again_after(5);
        }
    }
    ~H8boardE2E() override { support::remove_tree(dir); }
};

TEST_F(H8boardE2E, BootsTheEchoProgramAndEchoes)
{
    start();
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    port.send({'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(port.receive(5), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(board.stop(), 0);
    std::string trace = read_text(dir + "/trace");
    EXPECT_NE(trace.find("boot rate measured: 9600 baud, BRR1 51"), std::string::npos);
    EXPECT_NE(trace.find("boot starting program at 0xfff300"), std::string::npos);
    EXPECT_NE(trace.find("sci1 rx 0x68"), std::string::npos);
}

TEST_F(H8boardE2E, SeventyFourByteProgramRunsAtTheRaisedRate)
{
    start();
    ASSERT_TRUE(port.open_link(link));
    Bytes program = test_program("swapcase74");
    ASSERT_EQ(program.size(), 74u);
    ASSERT_EQ(boot_upload(port, program), 0xAA);
    // The board reads the host's rate with its input.
    ASSERT_TRUE(port.set_rate(B38400));
    port.send({'T', 'a', 'r', 'n'});
    EXPECT_EQ(port.receive(4), (Bytes{'t', 'A', 'R', 'N'}));
}

TEST_F(H8boardE2E, SleepsWhileTheProgramWaitsForInput)
{
    start();
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    double before = board.cpu_seconds();
    std::this_thread::sleep_for(ms(1000));
    double used = board.cpu_seconds() - before;
    EXPECT_LT(used, 0.3) << "the board spins while idle";
    port.send({'z'});
    EXPECT_EQ(port.receive(1), (Bytes{'z'}));
    // Nor while nobody has the line open (the master reports POLLHUP then).
    port.close_port();
    before = board.cpu_seconds();
    std::this_thread::sleep_for(ms(1000));
    EXPECT_LT(board.cpu_seconds() - before, 0.3) << "the board spins without a host";
}

TEST_F(H8boardE2E, RealtimeBytesTakeTheirLineTime)
{
    start({"--realtime"});
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    Bytes text(96, 'a');
    auto t0 = std::chrono::steady_clock::now();
    port.send(text);
    EXPECT_EQ(port.receive(text.size()), text);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // 96 characters of 10 bits at 9600 baud take 100 ms on the line: a
    // board in step with the wall clock cannot answer them sooner.
    EXPECT_GT(seconds, 0.095);
}

TEST_F(H8boardE2E, KeepsRunningBetweenHosts)
{
    start();
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    port.close_port();
    ASSERT_TRUE(traced("host closed the line"));
    ASSERT_TRUE(port.open_link(link));
    ASSERT_TRUE(traced("host opened the line", 2));
    port.send({'x', 'y'});
    EXPECT_EQ(port.receive(2), (Bytes{'x', 'y'}));
}

TEST_F(H8boardE2E, ResetOnCloseStartsTheNextHostInBootMode)
{
    start({"--reset-on-close"});
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    // The next host opens the line at once.
    port.close_port();
    ASSERT_TRUE(port.open_link(link));
    // The echo program would return the 0x55; the boot ROM answers 0xAA.
    EXPECT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    EXPECT_EQ(board.stop(), 0);
    std::string trace = read_text(dir + "/trace");
    EXPECT_NE(trace.find("power off: host closed the line (--reset-on-close)"), std::string::npos) << trace.substr(0, 3000);
}

TEST_F(H8boardE2E, RealtimeBoardStopsOnSigtermWhileItsCpuLoopsOnNothing)
{
    start({"--realtime"});
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("spin")), 0xAA);
    port.send(Bytes(64, 0x55)); // on their way while the CPU loops
    ASSERT_TRUE(traced("sci1 rx 0x55"));
    EXPECT_EQ(board.stop(), 0);
}

TEST_F(H8boardE2E, TwoHostsClosingAtOnceBothCount)
{
    start({"--reset-on-close"});
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    Port second;
    ASSERT_TRUE(second.open_link(link));
    // The echo answers the second host: the board has seen its open.
    second.send({'s'});
    ASSERT_EQ(second.receive(1), Bytes{'s'});
    port.close_port(); // both close before the board looks
    second.close_port();
    ASSERT_TRUE(traced("host closed the line"));
    // The line was closed: the next host finds the boot ROM, not the echo.
    Port next;
    ASSERT_TRUE(next.open_link(link));
    EXPECT_EQ(boot_upload(next, test_program("echo")), 0xAA);
}

TEST_F(H8boardE2E, HostStillOpenAfterTwoOpensAndOneClose)
{
    start();
    Port second;
    // Both open before the board looks.
    port.fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    second.fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_TRUE(port.set_rate(B9600) && second.set_rate(B9600));
    ASSERT_TRUE(traced("host opened the line"));
    // Whether the board sees this close before the second host's first
    // bytes or not, those bytes show that a host is still there.
    port.close_port();
    EXPECT_EQ(boot_upload(second, test_program("echo")), 0xAA);
}

TEST_F(H8boardE2E, NextHostGetsNoBytesTheLastOneLeftUnread)
{
    start();
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    port.send(Bytes(40, 'x')); // echoed, never read
    for (auto end = std::chrono::steady_clock::now() + ms(5000);
         port.unread() < 40 && std::chrono::steady_clock::now() < end;)
        look_again_after(5);
    ASSERT_EQ(port.unread(), 40);
    port.close_port();
    ASSERT_TRUE(traced("host closed the line"));
    Port next;
    ASSERT_TRUE(next.open_link(link, B9600, false));
    EXPECT_EQ(next.receive(1, 300), Bytes{});
    next.send({'q'});
    EXPECT_EQ(next.receive(2, 300), Bytes{'q'});
}

long resident_kib(pid_t pid)
{
    std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    auto at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

TEST_F(H8boardE2E, HostWritingFasterThanTheLineWaitsInItsWrites)
{
    start({"--realtime"});
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("spin")), 0xAA);
    // For a second, as fast as the port takes them; the line carries 960
    // bytes a second at 9600 baud.
    Bytes chunk(4096, 0x55);
    std::size_t taken = 0;
    auto end = std::chrono::steady_clock::now() + ms(1000);
    while (std::chrono::steady_clock::now() < end) {
        ssize_t n = write(port.fd, chunk.data(), chunk.size());
        if (n > 0)
            taken += static_cast<std::size_t>(n);
        else
            port.writable(10);
    }
    EXPECT_LT(taken, 256u * 1024) << "the board reads ahead of the line without bound";
    EXPECT_LT(resident_kib(board.pid), 64 * 1024);
    EXPECT_EQ(board.stop(), 0);
}

TEST_F(H8boardE2E, StopWritesFlashOutAndRemovesTheLink)
{
    Bytes image(131072);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 13);
    {
        std::ofstream(dir + "/in.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    start({"--flash-in", dir + "/in.bin", "--flash-out", dir + "/out.bin"});
    EXPECT_EQ(board.stop(), 0);
    EXPECT_EQ(read_file(dir + "/out.bin"), image);
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0);

    // Once more: the boot ROM erases the flash before it starts the program.
    BoardProcess again;
    ASSERT_TRUE(again.start({"--link", link, "--flash-in", dir + "/in.bin", "--flash-out", dir + "/out.bin",
                             "--erase-ms", "5"}));
    ASSERT_TRUE(again.wait_for("listening"));
    ASSERT_TRUE(port.open_link(link));
    ASSERT_EQ(boot_upload(port, test_program("echo")), 0xAA);
    kill(again.pid, SIGINT);
    EXPECT_EQ(again.wait_exit(), 0);
    EXPECT_EQ(read_file(dir + "/out.bin"), Bytes(131072, 0xFF));
}

TEST_F(H8boardE2E, EraseFailureAnswersFf)
{
    start({"--fault", "erase-fail"});
    ASSERT_TRUE(port.open_link(link));
    EXPECT_EQ(boot_upload(port, test_program("echo")), 0xFF);
    EXPECT_EQ(board.stop(), 0);
    EXPECT_NE(read_text(dir + "/trace").find("erase failed (fault)"), std::string::npos);
}

TEST_F(H8boardE2E, BadInputFilesGiveAMessageAndStatus2)
{
    std::ofstream(dir + "/short.bin") << "short";
    const UsageCase cases[] = {
        {{"--link", link, "--flash-in", dir + "/short.bin"}, 2, "short.bin holds 5 bytes, not 131072"},
        {{"--link", link, "--flash-in", dir}, 2, "is not a regular file"},
        {{"--link", link, "--flash-in", "/dev/zero"}, 2, "/dev/zero is not a regular file"},
        {{"--link", link, "--flash-in", "/dev/null"}, 2, "/dev/null is not a regular file"},
        {{"--disassemble", dir, "--base", "0"}, 2, "is not a regular file"},
        {{"--link", link, "--flash-in", dir + "/missing"}, 1, "cannot read"},
    };
    for (const auto& c : cases) {
        BoardProcess p;
        ASSERT_TRUE(p.start(c.args));
        EXPECT_EQ(p.wait_exit(), c.status) << c.text;
        p.wait_for(c.text, 1000);
        EXPECT_NE(p.output.find(c.text), std::string::npos) << p.output;
    }
}

TEST_F(H8boardE2E, FailedFlashOutLeavesTheOldFile)
{
    // A file system that takes no more than 1000 bytes of a file.
    const std::string out = dir + "/out.bin";
    std::ofstream(out) << "the old image";
    support::Spawn s;
    s.argv = {H8BOARD_PATH, "--link", link, "--flash-out", out};
    s.stdout_file = s.stderr_file = dir + "/log";
    s.file_size_limit = 1000;
    int pid = support::start(s);
    ASSERT_GT(pid, 0);
    support::wait_for_text(dir + "/log", "listening", 10);
    support::Finished f = support::stop(pid, SIGTERM, 10);
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(read_text(dir + "/log").find("cannot write " + out), std::string::npos) << read_text(dir + "/log");
    EXPECT_EQ(read_text(out), "the old image");
    // No temporary file left behind: the folder holds out.bin and log.
    std::size_t entries = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            entries += e->d_name[0] != '.' || (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."));
        closedir(d);
    }
    EXPECT_EQ(entries, 2u);
}

TEST_F(H8boardE2E, StaleLinkIsReplacedAndOtherFilesAreKept)
{
    ASSERT_EQ(symlink("/nonexistent/pts", link.c_str()), 0);
    start();
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;
    EXPECT_EQ(board.stop(), 0);

    std::ofstream(dir + "/file") << "keep";
    BoardProcess other;
    ASSERT_TRUE(other.start({"--link", dir + "/file"}));
    EXPECT_EQ(other.wait_exit(), 1);
    other.wait_for("\n", 100);
    EXPECT_NE(other.output.find("is not a symbolic link"), std::string::npos) << other.output;
    EXPECT_EQ(read_text(dir + "/file"), "keep");
}

TEST(H8boardUsage, OptionsAndStatuses)
{
    const UsageCase cases[] = {
        {{"--help"}, 0, "--fault cell=ADDR:never"},
        {{}, 2, "--link PATH is required"},
        {{"--link"}, 2, "needs a value"},
        {{"--link", "/tmp/x", "--clock", "fast"}, 2, "bad clock"},
        {{"--link", "/tmp/x", "--fault", "cell=0x10:sometimes"}, 2, "bad --fault value"},
        {{"--link", "/tmp/x", "--pulse-time", " -5"}, 2, "bad pulse time ' -5'"},
        {{"--link", "/tmp/x", "--pulse-time", "99999999999999999999"}, 2, "bad pulse time"},
        {{"--link", "/tmp/x", "--fault", "power-after= -1"}, 2, "bad --fault value 'power-after= -1'"},
        {{"--link", "/tmp/x", "--clock", " 16"}, 2, "bad clock"},
        {{"--bogus"}, 2, "unknown option"},
        {{"--link", "/tmp/x", "--trace-instructions"}, 2, "needs --trace FILE"},
        {{"--disassemble", "/nonexistent"}, 2, "needs --base"},
        {{"--disassemble", "/nonexistent", "--base", "0xfff300"}, 1, "cannot read /nonexistent"},
    };
    for (const auto& c : cases) {
        BoardProcess p;
        ASSERT_TRUE(p.start(c.args));
        EXPECT_EQ(p.wait_exit(), c.status) << c.text;
        p.wait_for(c.text, 1000);
        EXPECT_NE(p.output.find(c.text), std::string::npos) << p.output;
    }
    BoardProcess help;
    ASSERT_TRUE(help.start({"--help"}));
    help.wait_exit();
    help.wait_for("this text", 1000);
    for (const char* opt : {"--link", "--clock", "--realtime", "--reset-on-close", "--flash-in", "--flash-out",
                            "--trace", "--trace-instructions", "--fault", "--disassemble", "--base",
                            "--erase-ms", "--pulse-time", "--timing-log"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
}

TEST(H8boardUsage, DisassemblesABinary)
{
    BoardProcess p;
    ASSERT_TRUE(p.start({"--disassemble", std::string(BOARD_TEST_ASM_DIR) + "/echo.bin", "--base", "0xfff300"}));
    EXPECT_EQ(p.wait_exit(), 0);
    p.wait_for("bra", 1000);
    EXPECT_NE(p.output.find("fff300"), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("btst"), std::string::npos) << p.output;
}

} // namespace
