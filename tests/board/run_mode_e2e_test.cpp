// h8board's run mode as a program: small assembly programs in flash, run
// from the reset vector, ending with their own exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <termios.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "raw_line.h"
#include "files.h"
#include "process.h"

namespace {

std::string program(const std::string& name) { return std::string(BOARD_TEST_ASM_DIR) + "/" + name; }

struct RunModeE2E : ::testing::Test {
    std::string dir = support::make_temp_dir("/tmp/h8run-");
    ~RunModeE2E() override { support::remove_tree(dir); }

    // Runs h8board to its end; its standard output and error in out/err.
    support::Finished run(std::vector<std::string> args, const std::string& input = "")
    {
        support::Spawn s;
        s.argv = {H8BOARD_PATH};
        s.argv.insert(s.argv.end(), args.begin(), args.end());
        if (!input.empty()) {
            support::write_file(dir + "/in", input);
            s.stdin_file = dir + "/in";
        }
        s.stdout_file = dir + "/out";
        s.stderr_file = dir + "/err";
        support::Finished f = support::run(s, 30);
        out = support::read_file(dir + "/out");
        err = support::read_file(dir + "/err");
        return f;
    }
    std::vector<std::string> linked(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--link", dir + "/p"});
        return args;
    }
    std::string out, err;
};

TEST_F(RunModeE2E, SleepWithInterruptsMaskedEndsWithR0L)
{
    auto f = run(linked({"--run", "--flash-in", program("run_exit.mot"), "--exit-on-sleep"}));
    EXPECT_TRUE(f.exited);
    EXPECT_EQ(f.status, 42) << err;
    EXPECT_EQ(err, "");
}

TEST_F(RunModeE2E, BinaryImageRunsToo)
{
    std::string image = support::read_file(program("run_exit.bin"));
    ASSERT_FALSE(image.empty());
    image.resize(131072, '\xff');
    support::write_file(dir + "/image.bin", image);
    auto f = run(linked({"--run", "--flash-in", dir + "/image.bin", "--exit-on-sleep"}));
    EXPECT_EQ(f.status, 42) << err;
}

// What ends a run: the status and the message on standard error.
TEST_F(RunModeE2E, ProgramFaultsAndLimits)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } table[] = {
        {{}, 9, ""},   // the unmapped read is only traced
        {{"--strict"}, 4, "h8board: unmapped read of 0x030000 by the instruction at 0x000114\n"},
        {{"--pin", "P4.0=0"}, 4, "h8board: execution outside flash and RAM at 0x020000\n"},
        {{"--pin", "P4.1=0"}, 4, "h8board: invalid instruction at 0x000124: 01 10\n"},
        {{"--pin", "P4.2=0", "--time-limit", "0.01"}, 3, "h8board: time limit of 0.01 s reached\n"},
    };
    for (auto& e : table) {
        std::vector<std::string> args = {"--run", "--flash-in", program("run_faults.mot"), "--exit-on-sleep",
                                         "--trace", dir + "/trace"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        auto f = run(linked(args));
        EXPECT_TRUE(f.exited);
        EXPECT_EQ(f.status, e.status) << err;
        EXPECT_EQ(err, e.message);
    }
    // The last run's trace: 0.01 s at 16 MHz is 160,000 states; the run ends
    // after the instruction that reaches them (a 4-state branch).
    std::string trace = support::read_file(dir + "/trace");
    std::size_t at = trace.find(" board run ended: time limit");
    ASSERT_NE(at, std::string::npos);
    std::size_t line = trace.rfind('\n', at) + 1;
    unsigned long long states = std::stoull(trace.substr(line, at - line));
    EXPECT_GE(states, 160000u);
    EXPECT_LT(states, 160004u);
}

// SYSCR.UE = 0: priority level 1 passes I = 1 while UI = 0; the entries of
// an interrupt and of TRAPA set UI too.
TEST_F(RunModeE2E, InterruptControlModeWithUserBit)
{
    auto f = run(linked({"--run", "--flash-in", program("run_ue0.mot"), "--exit-on-sleep"}));
    EXPECT_EQ(f.status, 0xC1) << err;
    f = run(linked({"--run", "--flash-in", program("run_ue0.mot"), "--exit-on-sleep", "--pin", "P4.0=0"}));
    EXPECT_EQ(f.status, 0xC0) << err;
}

TEST_F(RunModeE2E, UnmappedAccessIsTracedWithTheInstruction)
{
    auto f = run(linked({"--run", "--flash-in", program("run_faults.mot"), "--exit-on-sleep", "--trace",
                         dir + "/trace"}));
    EXPECT_EQ(f.status, 9);
    EXPECT_NE(support::read_file(dir + "/trace").find("bus unmapped read of 0x030000 by the instruction at 0x000114"),
              std::string::npos);
}

// The port table shows both toggles every 160,000 states: TIOCA0 (PA2) by
// the ITU itself, PA0 by the interrupt handler.
TEST_F(RunModeE2E, BlinkOnThePortTable)
{
    auto f = run(linked({"--run", "--flash-in", program("run_blink.mot"), "--exit-on-sleep", "--ports",
                         dir + "/ports"}));
    ASSERT_EQ(f.status, 5) << err;
    std::istringstream in(support::read_file(dir + "/ports"));
    std::map<int, std::vector<unsigned long long>> toggles;   // bit -> times
    unsigned long long t = 0;
    std::string port, value;
    unsigned last = 0xFF;
    int lines = 0;
    while (in >> t >> port >> value) {
        ++lines;
        ASSERT_EQ(port, "PA");
        unsigned v = static_cast<unsigned>(std::stoul(value, nullptr, 16));
        for (int bit : {0, 2})
            if (((v ^ last) >> bit) & 1)
                toggles[bit].push_back(t);
        last = v;
    }
    // The first change of each bit is the pin becoming an output (low).
    for (int bit : {0, 2}) {
        ASSERT_EQ(toggles[bit].size(), 6u) << "bit " << bit;
        for (std::size_t i = 2; i < toggles[bit].size(); ++i)
            EXPECT_EQ(toggles[bit][i] - toggles[bit][i - 1], 160000u) << "bit " << bit << " toggle " << i;
    }
    EXPECT_EQ(lines, 12);
}

// A/D inputs from the command line: ADDRAH of a conversion of AN0 about
// 150,000 states after the reset is the status.
TEST_F(RunModeE2E, AnalogInputsReachTheConverter)
{
    support::write_file(dir + "/analog", "# AN0 rises\n0 AN0 1.25\n100000 AN0 2.5\n200000 AN0 5\n");
    const struct {
        std::vector<std::string> args;
        int status;
    } table[] = {
        {{}, 0x00},
        {{"--analog", "AN0=1.25"}, 0x40},
        {{"--analog", "AN0=1.25", "--avref", "2.5"}, 0x80},
        {{"--analog", "AN1=5"}, 0x00},
        {{"--analog-file", dir + "/analog"}, 0x80},
    };
    for (auto& e : table) {
        std::vector<std::string> args = {"--run", "--flash-in", program("run_adc_wait.mot"), "--exit-on-sleep"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        auto f = run(linked(args));
        EXPECT_EQ(f.status, e.status) << err;
        EXPECT_EQ(err, "");
    }
}

// A button pressed at a given simulated time wakes software standby; the
// status is the vector of the handler.
TEST_F(RunModeE2E, PinFilePressWakesSoftwareStandby)
{
    const struct {
        const char* pins;
        int status;
    } table[] = {
        {"160000 NMI=0\n", 7},
        {"160000 P8.0=0\n170000 P8.0=1\n", 12},
        {"160000 P8.3=0\n", 0xEE},   // IRQ3 does not end standby
    };
    for (auto& e : table) {
        support::write_file(dir + "/pins", e.pins);
        auto f = run(linked({"--run", "--flash-in", program("run_standby_wake.mot"), "--exit-on-sleep",
                             "--pin-file", dir + "/pins", "--trace", dir + "/trace"}));
        EXPECT_EQ(f.status, e.status) << err << e.pins;
        std::string trace = support::read_file(dir + "/trace");
        EXPECT_NE(trace.find("160000 pin "), std::string::npos) << trace;
    }
}

// Bad analog inputs and lines of the input files: status 2 (1 for a file
// that cannot be read) before the board starts.
TEST_F(RunModeE2E, BadInputsOfTheRunAreRefusedBeforeIt)
{
    support::write_file(dir + "/pins", "100 NMI=0\n200 NMI=x\n");
    support::write_file(dir + "/analog", "100 AN8 1.0\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } table[] = {
        {{"--run", "--pin-file", dir + "/pins"}, 2, "/pins:2: bad pin 'NMI=x'"},
        {{"--run", "--pin-file", dir + "/none"}, 1, "/none"},
        {{"--run", "--analog-file", dir + "/analog"}, 2, "/analog:1: bad channel 'AN8' (AN0 to AN7)"},
        {{"--run", "--analog", "AN0=6"}, 2, "--analog AN0: input of 6 V outside 0 to AVref (5 V)"},
        {{"--run", "--analog", "AN0=3", "--avref", "2.5"}, 2, "input of 3 V outside 0 to AVref (2.5 V)"},
        {{"--run", "--analog", "AN9=1"}, 2, "bad analog input 'AN9=1'"},
        {{"--run", "--avref", "0"}, 2, "bad AVref '0'"},
    };
    for (auto& e : table) {
        auto f = run(linked(e.args));
        EXPECT_EQ(f.status, e.status) << err;
        EXPECT_NE(err.find(e.message), std::string::npos) << err;
        EXPECT_FALSE(support::file_exists(dir + "/p")) << "the board must not start";
    }
}

TEST_F(RunModeE2E, BadInputIsRefusedBeforeTheRun)
{
    support::write_file(dir + "/bad.mot", "S00600004844521B\nS109000000000001002EC6\n");
    support::write_file(dir + "/short.bin", "\x01\x02");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } table[] = {
        {{"--run", "--flash-in", dir + "/bad.mot"}, 2, "bad.mot:2: bad checksum 0xc6 (the record sums to 0xc7)"},
        {{"--run", "--flash-in", dir + "/short.bin"}, 2, "not 131072"},
        {{"--run", "--pin", "P4.9=0"}, 2, "bad pin 'P4.9=0'"},
        {{"--run", "--pin", "Q1.0=0"}, 2, "bad pin 'Q1.0=0'"},
        {{"--run", "--time-limit", "0"}, 2, "bad time limit '0'"},
        {{"--console"}, 2, "--console needs --run"},
        {{"--run", "--run-after-host"}, 2, "exclude each other"},
        {{"--gdb", "1234"}, 2, "--gdb needs --run or --run-after-host"},
        {{"--run", "--gdb", "70000"}, 2, "bad GDB port '70000'"},
        {{"--run", "--link", dir + "/p", "--link0", dir + "/./p"}, 2, "--link and --link0 name the same path"},
        {{"--run", "--symbols", dir + "/bad.mot"}, 2, "bad.mot: bad nm output: line 1 is not \"ADDRESS TYPE NAME\""},
        {{"--run", "--symbols", dir + "/none.out"}, 1, "cannot read " + dir + "/none.out"},
        {{"--run", "--vcd", dir + "/no/run.vcd"}, 1, "cannot write " + dir + "/no/run.vcd (--vcd): No such file"},
    };
    for (auto& e : table) {
        auto f = run(linked(e.args));
        EXPECT_EQ(f.status, e.status) << err;
        EXPECT_NE(err.find(e.message), std::string::npos) << err;
        EXPECT_FALSE(support::file_exists(dir + "/p")) << "the board must not start";
    }
}

TEST_F(RunModeE2E, VcdThatFailsLaterStillWritesTheFlash)
{
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.vcd").c_str()), 0);
    auto f = run({"--run", "--console", "--flash-in", program("run_exit.mot"), "--exit-on-sleep", "--vcd",
                  dir + "/full.vcd", "--flash-out", dir + "/flash.bin"});
    EXPECT_EQ(f.status, 1) << err;
    EXPECT_NE(err.find("cannot write " + dir + "/full.vcd (--vcd): No space left on device"), std::string::npos)
        << err;
    EXPECT_EQ(support::read_file(dir + "/flash.bin").size(), 131072u);
}

} // namespace

namespace {

// The other end of a pseudo-terminal link, raw 9600 8N1.
struct Line {
    int fd = -1;
    bool open(const std::string& path)
    {
        fd = open_raw_line(path, B9600);
        return fd >= 0;
    }
    void send(const std::string& s) const { EXPECT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size())); }
    // Reads until `tail` has come (or 5 s have passed).
    std::string receive_until(const std::string& tail) const
    {
        std::string got;
        double end = support::now_s() + 5;
        while (support::now_s() < end &&
               (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail) != 0)) {
            char buf[64];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
            } else {
                pollfd p = {fd, POLLIN, 0};
                poll(&p, 1, 100);
            }
        }
        return got;
    }
    void close_line()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~Line() { close_line(); }
};

struct BoardChild : support::OutputChild {
    bool start(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {H8BOARD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return OutputChild::start(argv);
    }
};

TEST_F(RunModeE2E, ConsoleIsStandardInputAndOutput)
{
    auto f = run({"--run", "--console", "--flash-in", program("run_greet.mot"), "--exit-on-sleep"}, "abq");
    EXPECT_EQ(f.status, 2) << err;
    EXPECT_EQ(out, "hello\nAB");
}

// Boot mode until the first host has gone, then the chip waits in reset
// until the next host opens the line, and the program in flash runs on it:
// its greeting arrives whole, and it answers.
TEST_F(RunModeE2E, RunAfterHostResetsIntoRunModeOnTheSameLine)
{
    BoardChild board;
    ASSERT_TRUE(board.start(linked({"--run-after-host", "--flash-in", program("run_greet.mot"), "--exit-on-sleep",
                                    "--trace", dir + "/trace"})));
    ASSERT_TRUE(board.wait_for("listening on"));
    Line line;
    ASSERT_TRUE(line.open(dir + "/p"));
    // Reopened at once: the board sees the close before the new host's
    // bytes, which go to the program in run mode, not to the boot ROM. The
    // program greets first (it reads nothing while it does).
    line.close_line();
    ASSERT_TRUE(line.open(dir + "/p"));
    EXPECT_EQ(line.receive_until("hello\n"), "hello\n");
    line.send("xyzq");
    std::string got = line.receive_until("XYZ");
    EXPECT_EQ(got.substr(got.size() >= 3 ? got.size() - 3 : 0), "XYZ") << got;
    EXPECT_EQ(board.wait_exit(), 3);
    std::string trace = support::read_file(dir + "/trace");
    EXPECT_NE(trace.find("power on (boot mode)"), std::string::npos);
    EXPECT_NE(trace.find("reset: reset pin; run mode"), std::string::npos);
}

TEST_F(RunModeE2E, Sci0OnItsOwnLink)
{
    BoardChild board;
    ASSERT_TRUE(board.start(linked({"--run", "--flash-in", program("run_greet0.mot"), "--exit-on-sleep", "--link0",
                                    dir + "/p0"})));
    ASSERT_TRUE(board.wait_for("listening on"));
    EXPECT_NE(board.output.find("h8board: SCI0 on " + dir + "/p0"), std::string::npos);
    Line line;
    ASSERT_TRUE(line.open(dir + "/p0"));
    line.send("aq");
    std::string got = line.receive_until("A");
    EXPECT_EQ(got.substr(got.size() >= 1 ? got.size() - 1 : 0), "A") << got;
    EXPECT_EQ(board.wait_exit(), 1);
}

TEST_F(RunModeE2E, InstructionTraceShowsChangedRegistersAndFlags)
{
    auto f = run(linked({"--run", "--flash-in", program("run_exit.mot"), "--exit-on-sleep", "--trace", dir + "/trace",
                         "--trace-instructions"}));
    EXPECT_EQ(f.status, 42);
    std::string trace = support::read_file(dir + "/trace");
    EXPECT_NE(trace.find("8 insn 000100 7a0700ffff00 mov.l #0xffff00,er7 => er7=0x00ffff00 ccr=0x80 I\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("14 insn 000106 f82a mov.b #0x2a,r0l => er0=0x0000002a ccr=0x80 I\n"), std::string::npos);
}

} // namespace
