// The real debugger on h8board --gdb: h8300-elf-gdb (scripts/build-h8-gdb.sh)
// with a command file, on a C program of the kit built with stabs through
// its ELF route, stops in a function, reads a local and registers, steps,
// sets a variable in RAM and sees the program end with the status that
// variable gave it.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "files.h"
#include "process.h"

namespace {

bool executable(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// h8board --gdb with the target program, and GDB with a command file.
struct GdbE2E : ::testing::Test {
    std::string gdb = TARN_H8_GDB;
    std::string elf = std::string(TARN_C_ELF_DIR) + "/gdb_target";
    std::string dir;
    support::OutputChild board;
    std::string port;

    void SetUp() override
    {
        if (!executable(gdb))
            GTEST_SKIP() << "h8300-elf-gdb not found (build it with scripts/build-h8-gdb.sh and configure with "
                            "-DTARN_H8_GDB_DIR=FOLDER)";
        if (support::read_file(elf + ".elf").empty())
            GTEST_SKIP() << "no ELF build of the C kit (needs the h8300-elf binutils)";
        dir = support::make_temp_dir("/tmp/h8gdbe2e-");
    }
    // h8board with `flash` in its flash, waiting for GDB.
    void start_board(const std::string& flash)
    {
        ASSERT_TRUE(board.start({H8BOARD_PATH, "--link", dir + "/p", "--run", "--flash-in", flash,
                                 "--exit-on-sleep", "--gdb", "0", "--trace", dir + "/trace"}));
        const std::string line = "h8board: GDB listening on 127.0.0.1:";
        ASSERT_TRUE(board.wait_for(line)) << board.output;
        ASSERT_TRUE(board.wait_for("\n")) << board.output;
        port = board.output.substr(board.output.find(line) + line.size());
        port = port.substr(0, port.find('\n'));
    }
    void TearDown() override
    {
        if (!dir.empty())
            support::remove_tree(dir);
    }
    // Runs GDB on the program with these commands after connecting; its output.
    std::string run_gdb(const std::string& commands)
    {
        support::write_file(dir + "/commands", "set architecture h8300h\n"
                                               "set pagination off\n"
                                               "set confirm off\n"
                                               "target remote 127.0.0.1:" + port + "\n" + commands);
        support::Spawn s;
        s.argv = {gdb, "-nx", "-batch", "-x", dir + "/commands", elf + ".elf"};
        s.stdout_file = dir + "/gdb.out";
        s.stderr_file = dir + "/gdb.out";
        support::Finished f = support::run(s, 60);
        std::string out = support::read_file(dir + "/gdb.out");
        EXPECT_TRUE(f.exited) << out;
        EXPECT_EQ(f.status, 0) << out;
        return out;
    }
};

TEST_F(GdbE2E, BreakStepInspectSetAndRunToTheEnd)
{
    start_board(elf + ".mot");
    // Markers between the commands keep each answer apart in the output.
    std::string out = run_gdb("break sum_to\n"
                              "continue\n"
                              "echo <args>\\n\n"
                              "print n\n"
                              "echo <er0>\\n\n"
                              "print $er0\n"
                              "print/x $sp\n"
                              "next\n"
                              "next\n"
                              "next\n"
                              "next\n"
                              "echo <total>\\n\n"
                              "print total\n"
                              "echo <stepi>\\n\n"
                              "print/x $pc\n"
                              "stepi\n"
                              "print/x $pc\n"
                              "set var extra = 20\n"
                              "echo <extra>\\n\n"
                              "print extra\n"
                              "continue\n");

    auto after = [&](const std::string& marker) {
        std::size_t at = out.find(marker);
        return at == std::string::npos ? std::string() : out.substr(at + marker.size());
    };
    EXPECT_NE(out.find("Breakpoint 1, sum_to (n=4) at "), std::string::npos) << out;
    EXPECT_EQ(after("<args>\n").rfind("$1 = 4\n", 0), 0u) << out;
    // The argument came in R0; the stack is in RAM, below its end.
    EXPECT_EQ(after("<er0>\n").rfind("$2 = 4\n$3 = 0xfffe", 0), 0u) << out;
    // Four lines on: total = 0, i = 1, total += 1, i = 2.
    EXPECT_EQ(after("<total>\n").rfind("$4 = 1\n", 0), 0u) << out;
    // stepi runs one instruction: the PC moves on by its length.
    std::string stepi = after("<stepi>\n");
    unsigned long pc0 = 0, pc1 = 0;
    ASSERT_EQ(std::sscanf(stepi.c_str(), "$5 = 0x%lx", &pc0), 1) << out;
    std::size_t six = stepi.find("$6 = 0x");
    ASSERT_NE(six, std::string::npos) << out;
    pc1 = std::stoul(stepi.substr(six + 7), nullptr, 16);
    EXPECT_GT(pc1, pc0) << out;
    EXPECT_LE(pc1, pc0 + 10) << out;
    EXPECT_EQ(after("<extra>\n").rfind("$7 = 20 '\\024'\n", 0), 0u) << out;
    // 10 + 20: GDB gives the exit code in octal.
    EXPECT_NE(out.find("[Inferior 1 (Remote target) exited with code 036]"), std::string::npos) << out;
    EXPECT_EQ(board.wait_exit(), 30) << board.output;
}

// A watchpoint on a local in RAM: each change stops the program after the
// instruction that made it.
TEST_F(GdbE2E, WatchpointStopsAtEachChange)
{
    start_board(elf + ".mot");
    std::string out = run_gdb("break sum_to\n"
                              "continue\n"
                              "watch total\n"
                              "continue\n"
                              "continue\n"
                              "continue\n"
                              "delete\n"
                              "continue\n");
    EXPECT_NE(out.find("Hardware watchpoint 2: total"), std::string::npos) << out;
    // RAM starts as 0xA5 bytes; then total = 0, total += 1, total += 2.
    EXPECT_NE(out.find("Old value = 42405\nNew value = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Old value = 0\nNew value = 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Old value = 1\nNew value = 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exited with code 015]"), std::string::npos) << out;   // 10 + 3
    EXPECT_EQ(board.wait_exit(), 13) << board.output;
}


// GDB's load writes the program into flash (X packets) over another one.
TEST_F(GdbE2E, LoadReplacesTheProgramInFlash)
{
    start_board(std::string(TARN_C_ELF_DIR) + "/hello.mot");
    std::string out = run_gdb("load\n"
                              "continue\n");
    EXPECT_NE(out.find("Loading section .text"), std::string::npos) << out;
    EXPECT_NE(out.find("exited with code 015]"), std::string::npos) << out;
    EXPECT_EQ(board.wait_exit(), 13) << board.output;
}

} // namespace
