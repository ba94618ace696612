// blink's --vcd file read by the tools hardware people use: sigrok-cli's
// VCD input with its UART decoder recovers the text the program sent on
// TxD1, its VCD output (times in its own unit) shows the LED pin PB0
// changing every 160,000 states, and GTKWave's vcd2fst converts the file.
#include "files.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct VcdTools : ::testing::Test {
    std::string dir = support::make_temp_dir("/tmp/h8vcd-");
    ~VcdTools() override { support::remove_tree(dir); }

    // Runs a program to its end; its standard output in dir/NAME.
    support::Finished run(const std::vector<std::string>& argv, const std::string& out)
    {
        support::Spawn s;
        s.argv = argv;
        s.stdout_file = dir + "/" + out;
        s.stderr_file = dir + "/" + out + ".err";
        return support::run(s, 120);
    }
    std::string output(const std::string& out) { return support::read_file(dir + "/" + out); }
};

// sigrok-cli's annotation lines "uart-1: 4A" as bytes.
std::string uart_bytes(const std::string& annotations)
{
    std::istringstream in(annotations);
    std::string line, text;
    while (std::getline(in, line)) {
        unsigned v = 0;
        if (std::sscanf(line.c_str(), "uart-1: %x", &v) == 1)
            text += static_cast<char>(v);
    }
    return text;
}

// The times of the changes in a VCD that sigrok-cli wrote ("#T 0!" lines),
// in states: its timescale over the board's 62.5 ns state.
std::vector<double> change_times_in_states(const std::string& vcd)
{
    std::istringstream in(vcd);
    std::string line;
    double unit_ps = 0;
    std::vector<double> times;
    while (std::getline(in, line)) {
        unsigned n = 0;
        char unit[8] = {};
        if (std::sscanf(line.c_str(), "$timescale %u %7s", &n, unit) == 2) {
            std::string u = unit;
            unit_ps = u == "ps" ? n : u == "ns" ? n * 1e3 : u == "us" ? n * 1e6 : u == "fs" ? n * 1e-3 : 0;
        }
        unsigned long long t = 0;
        char value = 0;
        if (std::sscanf(line.c_str(), "#%llu %c", &t, &value) == 2 && (value == '0' || value == '1'))
            times.push_back(static_cast<double>(t) * unit_ps / 62500.0);
    }
    EXPECT_GT(unit_ps, 0) << vcd.substr(0, 400);
    return times;
}

TEST_F(VcdTools, BlinkSeenBySigrokAndGtkwave)
{
    std::string vcd = dir + "/blink.vcd";
    auto board = run({H8BOARD_PATH, "--run", "--console", "--flash-in", std::string(TARN_C_EXAMPLES_DIR) + "/blink.mot",
                      "--time-limit", "2.05", "--vcd", vcd},
                     "console");
    ASSERT_TRUE(board.exited);
    ASSERT_EQ(board.status, 3) << output("console.err");
    ASSERT_EQ(output("console"), "1 s\r\n2 s\r\n");

    // The UART decoder at the program's 9600 baud, on TxD1 of scope sci1.
    auto uart = run({SIGROK_CLI_PATH, "-I", "vcd", "-i", vcd, "-P", "uart:rx=TxD1:baudrate=9600", "-A", "uart=rx-data"},
                    "uart");
    ASSERT_TRUE(uart.exited);
    ASSERT_EQ(uart.status, 0) << output("uart.err");
    EXPECT_EQ(uart_bytes(output("uart")), "1 s\r\n2 s\r\n") << output("uart");

    // PB0 as sigrok-cli reads it back out: made an output (pulled-up 1 to
    // 0), then toggled by every IMIA0, 160,000 states apart.
    auto pb0 = run({SIGROK_CLI_PATH, "-I", "vcd", "-i", vcd, "-C", "PB0", "-O", "vcd"}, "pb0");
    ASSERT_TRUE(pb0.exited);
    ASSERT_EQ(pb0.status, 0) << output("pb0.err");
    std::vector<double> t = change_times_in_states(output("pb0"));
    ASSERT_GE(t.size(), 200u) << output("pb0").substr(0, 600);
    // t[0] is the initial value at 0, t[1] the pin becoming an output.
    for (std::size_t i = 3; i < t.size(); ++i)
        ASSERT_DOUBLE_EQ(t[i] - t[i - 1], 160000) << "edge " << i;

    auto fst = run({VCD2FST_PATH, vcd, dir + "/blink.fst"}, "fst");
    ASSERT_TRUE(fst.exited);
    EXPECT_EQ(fst.status, 0) << output("fst") << output("fst.err");
    auto back = run({FST2VCD_PATH, dir + "/blink.fst"}, "back");
    ASSERT_EQ(back.status, 0) << output("back.err");
    for (const char* wire : {" PB0 $end", " TxD1 $end", " RxD1 $end", " TxD0 $end", " IMIA0 $end"})
        EXPECT_NE(output("back").find(wire), std::string::npos) << wire;
}

} // namespace
