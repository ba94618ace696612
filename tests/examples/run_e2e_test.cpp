// The C examples end to end: tarn flashes each onto "h8board
// --run-after-host", and the program then runs on the same line; and the
// same programs through "h8board --run --console --flash-in NAME.mot".
// hello's line arrives, echo answers what is sent, blink's port log shows
// port B bit 0 changing every 160,000 states exactly (10 ms at 16 MHz).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "raw_line.h"
#include "rig.h"
#include "tarn_text.h"

using namespace e2e;

namespace {

std::string example(const std::string& name) { return std::string(TARN_C_EXAMPLES_DIR) + "/" + name + ".mot"; }

// The host's end of the line after tarn: the pty slave through the link,
// raw 8N1 at 9600 baud, the rate the examples set.
struct Line {
    int fd = -1;
    ~Line()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open(const std::string& link)
    {
        fd = open_raw_line(link, B9600);
        return fd >= 0;
    }
    void send(const std::string& s) const
    {
        std::size_t done = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (done < s.size() && std::chrono::steady_clock::now() < end) {
            ssize_t n = ::write(fd, s.data() + done, s.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN)
                return;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Reads until `text` has arrived (or the time is up); returns what came
    // up to and with it, and keeps the rest for the next call.
    std::string read_until(const std::string& text, double limit_s)
    {
        double end = now_s() + limit_s;
        while (pending.find(text) == std::string::npos && now_s() < end) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[256];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                pending.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || (n < 0 && errno != EAGAIN))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::size_t at = pending.find(text);
        std::size_t take = at == std::string::npos ? pending.size() : at + text.size();
        std::string got = pending.substr(0, take);
        pending.erase(0, take);
        return got;
    }
    std::string pending;
};

// The times (in states) at which bit 0 of port B changed, from the table
// that --ports writes: one line "STATES PORT VALUE" per change.
std::vector<unsigned long long> pb0_changes(const std::string& table)
{
    std::vector<unsigned long long> at;
    std::istringstream in(table);
    std::string line;
    int last = -1;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        unsigned long long states;
        std::string port, value;
        if (!(f >> states >> port >> value) || (port != "B" && port != "PB"))
            continue;
        int bit = static_cast<int>(std::stoul(value, nullptr, 0) & 1);
        if (bit != last && last != -1)
            at.push_back(states);
        last = bit;
    }
    return at;
}

::testing::AssertionResult toggles_every_10ms(const std::string& table, std::size_t at_least)
{
    auto at = pb0_changes(table);
    if (at.size() < at_least)
        return ::testing::AssertionFailure() << at.size() << " changes of PB0 in\n" << table;
    for (std::size_t i = 1; i < at.size(); ++i)
        if (at[i] - at[i - 1] != 160'000)
            return ::testing::AssertionFailure() << "PB0 changes at " << at[i - 1] << " and " << at[i];
    return ::testing::AssertionSuccess();
}

// How often `text` is in the board's trace (it is written at each host's
// coming and going), waiting up to 20 s for `count` of them.
bool trace_shows(const Rig& rig, const std::string& text, int count)
{
    double end = now_s() + 20;
    for (;;) {
        std::string trace = read_file(rig.path("trace"));
        int seen = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++seen;
        if (seen >= count)
            return true;
        if (now_s() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Flashes `name` with tarn onto a board started with --run-after-host (and
// `extra`), then opens the line as the terminal program would.
struct FlashedRun {
    Rig rig;
    Line line;
    bool start(const std::string& name, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> opts = {"--run-after-host"};
        opts.insert(opts.end(), extra.begin(), extra.end());
        if (!rig.start_board(opts)) {
            ADD_FAILURE() << rig.why();
            return false;
        }
        if (!rig.configure()) {
            ADD_FAILURE() << rig.why();
            return false;
        }
        TarnRun t = rig.run_tarn({"/ev", example(name)});
        if (t.end.status != 0) {
            ADD_FAILURE() << "tarn: status " << t.end.status << "\n" << t.err;
            return false;
        }
        if (!line.open(rig.link())) {
            ADD_FAILURE() << "cannot open " << rig.link();
            return false;
        }
        return true;
    }
};

// A line reaches only a terminal that is open: hello greets half a second
// after the reset, in step with the wall clock here (--realtime), while
// the line is opened at once after tarn.
TEST(RunAfterHost, HelloLineArrives)
{
    FlashedRun r;
    ASSERT_TRUE(r.start("hello", {"--realtime"}));
    EXPECT_EQ(r.line.read_until("\n", 10), "hello from C\r\n") << r.rig.board_log();
}

TEST(RunAfterHost, EchoAnswersWhatIsSent)
{
    FlashedRun r;
    ASSERT_TRUE(r.start("echo", {"--trace", "trace"}));
    // The chip leaves reset when the line opens; bytes that come before
    // echo has turned its receive interrupt on are lost, as on a board.
    ASSERT_TRUE(trace_shows(r.rig, "sci1 SCR 0x70", 1)) << r.rig.board_log();
    const std::string sent = "flashed and running\r\n\x01\x7f\xfe";
    r.line.send(sent);
    EXPECT_EQ(r.line.read_until(sent, 10), sent) << r.rig.board_log();
}

TEST(RunAfterHost, BlinkTogglesEvery160000States)
{
    FlashedRun r;
    ASSERT_TRUE(r.start("blink", {"--ports", "ports.txt"}));
    // In fast mode blink is some seconds on when the line is opened, and
    // what came before the line had its rate may be garbled: after the
    // first line end, two lines of consecutive seconds.
    std::string got;
    for (int i = 0; i < 3; ++i)
        got += r.line.read_until("\n", 20);
    std::size_t start = got.find('\n') + 1;
    unsigned long first = 0, second = 0;
    EXPECT_EQ(std::sscanf(got.c_str() + start, "%lu s\r\n%lu s\r\n", &first, &second), 2) << support::visible(got);
    EXPECT_EQ(second, first + 1) << support::visible(got);
    std::string flash;
    r.rig.stop_board(flash);
    EXPECT_TRUE(toggles_every_10ms(read_file(r.rig.path("ports.txt")), 200));
}

// The development loop, --run-after-host --reset-on-close: tarn flashes a
// program that greets at once after the reset, and the chip waits in reset
// until a terminal opens the line, which here happens only once the board's
// trace says that tarn has gone; the greeting arrives from its first byte.
// The terminal closes, the board is back in boot mode, tarn flashes the
// second program through the same board, and its greeting reaches the next
// terminal.
TEST(RunAfterHost, FlashRunAndFlashAgainThroughOneBoard)
{
    Rig rig;
    ASSERT_TRUE(rig.start_board({"--run-after-host", "--reset-on-close", "--trace", "trace"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    const struct {
        const char* program;
        const char* first_line;
    } rounds[] = {{"greet_first", "the first program\r\n"}, {"greet_second", "the second program\r\n"}};
    int round = 0;
    for (auto& r : rounds) {
        SCOPED_TRACE(r.program);
        ++round;
        TarnRun t = rig.run_tarn({"/ev", example(r.program)});
        ASSERT_EQ(t.end.status, 0) << t.err << rig.board_log();
        ASSERT_TRUE(trace_shows(rig, "host closed the line", 2 * round - 1)) << rig.board_log();
        Line line;
        ASSERT_TRUE(line.open(rig.link()));
        EXPECT_EQ(support::visible(line.read_until("\n", 20)), support::visible(r.first_line));
        ::close(line.fd);
        line.fd = -1;
        ASSERT_TRUE(trace_shows(rig, "host closed the line", 2 * round));
    }
    std::string trace = read_file(rig.path("trace"));
    EXPECT_NE(trace.find("reset held until a host opens the line (--run-after-host)"), std::string::npos);
    EXPECT_NE(trace.find("reset: reset pin; run mode"), std::string::npos);
    EXPECT_NE(trace.find("power off: host closed the line (--reset-on-close)"), std::string::npos);
}

// --console: SCI1 on h8board's standard input and output.
struct ConsoleRun {
    std::string dir = make_temp_dir();
    Finished end;
    std::string out, err;
    ~ConsoleRun() { remove_tree(dir); }
    // `name`: an example, or the path of a program file.
    void run(const std::string& name, const std::vector<std::string>& extra, const std::string& input = "")
    {
        Spawn s;
        s.argv = {tools().h8board, "--run", "--console", "--flash-in",
                  name.find('/') == std::string::npos ? example(name) : name};
        s.argv.insert(s.argv.end(), extra.begin(), extra.end());
        s.cwd = dir;
        write_file(dir + "/in", input);
        s.stdin_file = dir + "/in";
        s.stdout_file = dir + "/out";
        s.stderr_file = dir + "/err";
        end = support::run(s, 60);
        out = read_file(dir + "/out");
        err = read_file(dir + "/err");
    }
};

TEST(Console, HelloPrintsItsLineAndExitsWithMainsValue)
{
    ConsoleRun c;
    c.run("hello", {"--exit-on-sleep"});
    EXPECT_EQ(c.out, "hello from C\r\n");
    EXPECT_TRUE(c.end.exited);
    EXPECT_EQ(c.end.status, 0) << c.err;
}

// The kit's COFF output runs as it is, and an S-record file exactly as long
// as the flash is still read as S-records, not as a flash image.
TEST(Console, HelloRunsFromItsCoffFileAndFromFlashSizedSrecords)
{
    ConsoleRun coff;
    coff.run(std::string(TARN_C_EXAMPLES_DIR) + "/hello.out", {"--exit-on-sleep"});
    EXPECT_EQ(coff.out, "hello from C\r\n");
    EXPECT_EQ(coff.end.status, 0) << coff.err;

    ConsoleRun padded;
    std::string srec = read_file(example("hello"));
    ASSERT_LT(srec.size(), 131072u);
    srec += std::string(131072 - srec.size(), '\n');
    write_file(padded.dir + "/hello.mot", srec);
    padded.run(padded.dir + "/hello.mot", {"--exit-on-sleep"});
    EXPECT_EQ(padded.out, "hello from C\r\n");
    EXPECT_EQ(padded.end.status, 0) << padded.err;
}

TEST(Console, EchoAnswersItsInputAndEndsOnControlD)
{
    ConsoleRun c;
    const std::string input = "one line\r\nand \x01\xff bytes\x04";
    c.run("echo", {"--exit-on-sleep", "--time-limit", "5"}, input);
    EXPECT_EQ(c.out, input);
    EXPECT_EQ(c.end.status, 0) << c.err;
}

TEST(Console, BlinkTogglesEvery160000StatesUntilTheTimeLimit)
{
    ConsoleRun c;
    c.run("blink", {"--ports", "ports.txt", "--time-limit", "2.5"});
    EXPECT_EQ(c.end.status, 3) << c.err;
    EXPECT_EQ(c.out, "1 s\r\n2 s\r\n");
    EXPECT_TRUE(toggles_every_10ms(read_file(c.dir + "/ports.txt"), 249));
}

// An interrupt without a handler: the start-up file's line names the vector
// and its source, and the program ends with status 255.
TEST(Console, InterruptWithoutAHandlerIsNamed)
{
    const struct {
        const char* program;
        const char* line;
    } table[] = {
        {"no_handler", "interrupt vector 28 (IMIA1) has no handler\r\n"},
        {"no_handler_trap", "interrupt vector 11 (TRAPA3) has no handler\r\n"},
    };
    for (auto& e : table) {
        ConsoleRun c;
        c.run(e.program, {"--exit-on-sleep", "--time-limit", "5"});
        EXPECT_EQ(c.out, e.line) << e.program;
        EXPECT_EQ(c.end.status, 255) << e.program << ": " << c.err;
    }
}

TEST(Console, PrimesAgreeWithEitherIntSize)
{
    for (const char* name : {"primes", "primes32"}) {
        ConsoleRun c;
        c.run(name, {"--exit-on-sleep", "--time-limit", "60"});
        EXPECT_EQ(c.out, "2262 2262\r\n") << name;
        EXPECT_EQ(c.end.status, 0) << name << ": " << c.err;
    }
}

} // namespace
