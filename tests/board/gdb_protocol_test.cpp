// h8board --gdb with a scripted client on its TCP socket: the packets GDB
// uses, and what a faulty or impolite client does (bad checksums, packets
// cut off, a client that leaves mid-packet, a second client, Ctrl-C).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "files.h"
#include "process.h"

namespace {

std::string program(const std::string& name) { return std::string(BOARD_TEST_ASM_DIR) + "/" + name; }

std::string framed(const std::string& payload)
{
    unsigned sum = 0;
    for (unsigned char c : payload)
        sum = (sum + c) & 0xFF;
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum);
    return "$" + payload + tail;
}

// The raw end of a TCP connection to the stub.
struct Client {
    int fd = -1;
    std::string pending;   // bytes read but not yet taken
    ~Client() { close_now(); }
    bool connect_to(unsigned port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void close_now()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    void raw(const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    // Reads until `done` says the bytes so far are enough; false at the time
    // limit or the end of the connection.
    template <class Done>
    bool read_until(Done done, int timeout_ms = 10000)
    {
        double end = support::now_s() + timeout_ms / 1000.0;
        while (!done(pending)) {
            int left = static_cast<int>((end - support::now_s()) * 1000);
            pollfd p = {fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return false;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            pending.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // One acknowledgement byte ('+' or '-'); 0 when none came.
    char ack()
    {
        if (!read_until([](const std::string& s) { return !s.empty(); }))
            return 0;
        char c = pending[0];
        pending.erase(0, 1);
        return c;
    }
    // The next reply packet's payload (its checksum checked, acknowledged).
    std::string reply()
    {
        std::size_t end = 0;
        bool ok = read_until([&](const std::string& s) {
            std::size_t start = s.find('$');
            end = start == std::string::npos ? std::string::npos : s.find('#', start);
            return end != std::string::npos && end + 2 < s.size();
        });
        if (!ok)
            return "<no reply>";
        std::size_t start = pending.find('$');
        std::string packet = pending.substr(start, end + 3 - start);
        pending.erase(0, end + 3);
        std::string payload = packet.substr(1, packet.size() - 4);
        EXPECT_EQ(framed(payload), packet) << "reply checksum";
        raw("+");
        return payload;
    }
    // A packet and its reply (after the stub's '+').
    std::string ask(const std::string& payload)
    {
        raw(framed(payload));
        char a = ack();
        EXPECT_EQ(a, '+') << payload;
        return reply();
    }
    // The stub closed this connection.
    bool closed_by_peer()
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return false;
        char c;
        return read(fd, &c, 1) <= 0;   // 0, or a reset after our last "+"
    }
};

std::uint32_t reg_of(const std::string& g, unsigned n) { return std::stoul(g.substr(n * 8, 8), nullptr, 16); }

struct GdbProtocol : ::testing::Test {
    std::string dir = support::make_temp_dir("/tmp/h8gdb-");
    support::OutputChild board;
    unsigned port = 0;
    ~GdbProtocol() override { support::remove_tree(dir); }

    void start(const std::string& mot)
    {
        ASSERT_TRUE(board.start({H8BOARD_PATH, "--link", dir + "/p", "--run", "--flash-in", program(mot),
                                 "--exit-on-sleep", "--gdb", "0", "--trace", dir + "/trace"}));
        const std::string line = "h8board: GDB listening on 127.0.0.1:";
        ASSERT_TRUE(board.wait_for(line)) << board.output;
        ASSERT_TRUE(board.wait_for("\n")) << board.output;
        std::size_t at = board.output.find(line) + line.size();
        port = static_cast<unsigned>(std::stoul(board.output.substr(at)));
    }
    std::string trace() { return support::read_file(dir + "/trace"); }
    // The board's trace shows `text` (it writes its gdb lines at once).
    bool trace_shows(const std::string& text)
    {
        double end = support::now_s() + 10;
        while (trace().find(text) == std::string::npos) {
            if (support::now_s() > end)
                return false;
            pollfd none{};
            poll(&none, 0, 5);   // the trace file has no event to wait on
        }
        return true;
    }
};

TEST_F(GdbProtocol, RegistersMemoryBreakpointsAndCtrlC)
{
    start("run_count.mot");
    Client c;
    ASSERT_TRUE(c.connect_to(port));
    EXPECT_EQ(c.ask("qSupported:multiprocess+;swbreak+;hwbreak+"), "PacketSize=4000;swbreak+");
    EXPECT_EQ(c.ask("vCont?"), "");
    EXPECT_EQ(c.ask("Hg0"), "OK");
    EXPECT_EQ(c.ask("?"), "S05");

    // Held at the reset vector: PC 0x100, nothing run yet.
    std::string g = c.ask("g");
    ASSERT_EQ(g.size(), 104u) << g;
    EXPECT_EQ(reg_of(g, 9), 0x100u);   // PC
    EXPECT_EQ(reg_of(g, 8), 0x80u);    // CCR: I
    std::uint32_t cycles = reg_of(g, 10);
    EXPECT_EQ(c.ask("m100,6"), "7a0700ffff00");
    EXPECT_EQ(c.ask("g").substr(80, 8), g.substr(80, 8)) << "time moved while held";

    // A breakpoint in the loop: each continue comes back one count later.
    EXPECT_EQ(c.ask("Z0,110,2"), "OK");
    EXPECT_EQ(c.ask("c"), "T05swbreak:;");
    g = c.ask("g");
    EXPECT_EQ(reg_of(g, 9), 0x110u);
    EXPECT_EQ(reg_of(g, 0), 0u);
    EXPECT_EQ(reg_of(g, 1), 0x12345678u);
    EXPECT_EQ(reg_of(g, 7), 0xffff00u);   // SP
    EXPECT_GT(reg_of(g, 10), cycles);
    EXPECT_EQ(reg_of(g, 12), 4u);          // instructions run
    EXPECT_EQ(c.ask("c"), "T05swbreak:;");
    EXPECT_EQ(reg_of(c.ask("g"), 0), 1u);
    EXPECT_EQ(c.ask("p0"), "00000001");
    EXPECT_EQ(c.ask("p9"), "00000110");
    EXPECT_EQ(c.ask("pd"), "E00");
    // Write watchpoints on memory only; read and access ones are not offered.
    EXPECT_EQ(c.ask("Z2,ffff60,1"), "E03");
    EXPECT_EQ(c.ask("Z3,ffef10,2"), "");
    EXPECT_EQ(c.ask("Z4,ffef10,2"), "");
    EXPECT_EQ(c.ask("Z2,ffef10,2"), "OK");
    EXPECT_EQ(c.ask("z2,ffef10,2"), "OK");

    // Registers and memory written; RAM read back, binary data unescaped.
    EXPECT_EQ(c.ask("P0=00000100"), "OK");
    EXPECT_EQ(c.ask("s"), "S05");
    EXPECT_EQ(c.ask("p0"), "00000101");
    EXPECT_EQ(c.ask("p9"), "00000112");
    EXPECT_EQ(c.ask("Mffef10,3:a1b2c3"), "OK");
    EXPECT_EQ(c.ask(std::string("Xffef13,3:") + "}\x03" + "}\x5d" + "*"), "OK");   // '#', '}', '*'
    EXPECT_EQ(c.ask("mffef10,6"), "a1b2c3237d2a");
    EXPECT_EQ(c.ask("Xffef20,0:"), "OK");
    EXPECT_EQ(c.ask("mzz"), "E01");

    // Without the breakpoint it runs until Ctrl-C.
    EXPECT_EQ(c.ask("z0,110,2"), "OK");
    c.raw(framed("c"));
    EXPECT_EQ(c.ack(), '+');
    c.raw("\x03");
    EXPECT_EQ(c.reply(), "S02");
    g = c.ask("g");
    EXPECT_GT(reg_of(g, 0), 0x101u) << "the loop did not run";
    c.raw(framed("k"));
    EXPECT_EQ(c.ack(), '+');
    EXPECT_EQ(board.wait_exit(), 0);
    EXPECT_NE(trace().find("gdb program killed by the client"), std::string::npos) << trace();
    EXPECT_NE(trace().find("gdb malformed packet 'mzz'"), std::string::npos) << trace();
}

TEST_F(GdbProtocol, BadChecksumsCutPacketsAndClientsThatLeave)
{
    start("run_count.mot");
    {
        Client c;
        ASSERT_TRUE(c.connect_to(port));
        // A wrong checksum is refused and asked again; the right one answered.
        c.raw("$?#00");
        EXPECT_EQ(c.ack(), '-');
        c.raw("$?#zz");
        EXPECT_EQ(c.ack(), '-');
        EXPECT_EQ(c.ask("?"), "S05");
        // A packet cut off by the next one: only the second is answered.
        c.raw("$m100,");
        EXPECT_EQ(c.ask("m100,2"), "7a07");
        // A "-" from the client: the last reply again.
        c.raw("-");
        EXPECT_EQ(c.reply(), "7a07");

        // A second client is refused while this one is connected.
        Client other;
        ASSERT_TRUE(other.connect_to(port));
        EXPECT_TRUE(other.closed_by_peer());
        EXPECT_EQ(c.ask("p9"), "00000100");
        EXPECT_EQ(c.ask("Z0,110,2"), "OK");

        // Gone in the middle of a packet.
        c.raw("$m10");
        c.close_now();
    }
    ASSERT_TRUE(trace_shows("gdb client gone: left in the middle of a packet ('$m10')")) << trace();

    // The next client finds the CPU where it was, without the old breakpoint.
    Client next;
    ASSERT_TRUE(next.connect_to(port));
    EXPECT_EQ(next.ask("?"), "S05");
    EXPECT_EQ(next.ask("p9"), "00000100");
    next.raw(framed("c"));
    EXPECT_EQ(next.ack(), '+');
    next.raw("\x03");
    EXPECT_EQ(next.reply(), "S02");
    EXPECT_GT(std::stoul(next.ask("p0"), nullptr, 16), 2u) << "stopped at the old breakpoint";
    EXPECT_EQ(next.ask("D"), "OK");
    EXPECT_TRUE(next.closed_by_peer());
    EXPECT_EQ(board.stop(), 0);

    std::string t = trace();
    EXPECT_NE(t.find("gdb bad checksum (sent 00, computed 3f) in packet '?'; asked again"), std::string::npos) << t;
    EXPECT_NE(t.find("gdb bad checksum (not two hex digits, computed 3f) in packet '?'"), std::string::npos) << t;
    EXPECT_NE(t.find("gdb packet cut off by a new one: '$m100,'"), std::string::npos) << t;
    EXPECT_NE(t.find("gdb second client from port"), std::string::npos) << t;
    EXPECT_NE(t.find("gdb client gone: detached; the program runs on"), std::string::npos) << t;
}

// The end of the program is a W reply with its status, a fault a signal.
TEST_F(GdbProtocol, EndAndFaultStopReplies)
{
    start("run_exit.mot");
    {
        Client c;
        ASSERT_TRUE(c.connect_to(port));
        EXPECT_EQ(c.ask("c"), "W2a");
        EXPECT_TRUE(c.closed_by_peer());
    }
    EXPECT_EQ(board.wait_exit(), 42);
}

TEST_F(GdbProtocol, FaultIsASignalThenTheEnd)
{
    start("run_count.mot");
    Client c;
    ASSERT_TRUE(c.connect_to(port));
    // An invalid instruction written where the loop runs.
    EXPECT_EQ(c.ask("M110,2:5780"), "OK");
    EXPECT_EQ(c.ask("c"), "S04");
    EXPECT_EQ(c.ask("p9"), "00000110");
    EXPECT_EQ(c.ask("c"), "W04");
    EXPECT_EQ(board.wait_exit(), 4);
}

// A port that is taken: a message and status 1 before the board starts.
TEST_F(GdbProtocol, TakenPortIsAnErrorBeforeTheBoardStarts)
{
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t len = sizeof a;
    getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    std::string p = std::to_string(ntohs(a.sin_port));
    ASSERT_TRUE(board.start({H8BOARD_PATH, "--link", dir + "/p", "--run", "--gdb", p}));
    EXPECT_TRUE(board.wait_for("h8board: cannot listen for GDB on 127.0.0.1:" + p + ": ")) << board.output;
    EXPECT_EQ(board.wait_exit(), 1);
    EXPECT_FALSE(support::file_exists(dir + "/p"));
    close(taken);
}

} // namespace
