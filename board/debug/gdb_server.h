// h8board --gdb PORT: a GDB client on a TCP socket of 127.0.0.1, one at a
// time, served between the board's turns by the pseudo-terminal server.
//
// The CPU is held at the first reset into run mode (when the socket starts
// listening) until the client continues; while it is held nothing runs and
// simulated time stands still. A second client while one is connected is
// refused; a client that leaves (even in the middle of a packet) leaves the
// CPU as it was, without its breakpoints, for the next one.
#pragma once

#include "board.h"
#include "gdb_packets.h"
#include "gdb_stub.h"

#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>

namespace board::gdb {

class Server {
public:
    Server(Board& board, Trace& trace) : board_(board), trace_(trace), stub_(board, trace) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1:port (0: any free port); false with a message.
    bool bind(unsigned port, std::string& error);
    unsigned port() const { return port_; }

    // Before a turn of the board: at the first reset into run mode, starts
    // listening and holds the CPU.
    void before_turn();
    bool holds() const { return held_; }
    // After a turn: a stop (breakpoint, end, fault) goes to a client that
    // waits for one. Returns `ended` when h8board should end, else the turn's
    // result (idle once the CPU is held again).
    Board::Run after_turn(Board::Run r);
    // The client has killed the program, or has been told of its end:
    // h8board ends.
    bool ending() const { return killed_ || stub_.finished(); }

    static constexpr int poll_entries = 2;
    void entries(pollfd* fds) const;
    void handle(const pollfd* fds);

    // Told when the CPU is held (true) and let go (false).
    std::function<void(bool held)> on_hold;
    // Where the listening line goes (standard error when SCI1 is the console).
    std::FILE* notice = stdout;

private:
    void hold(bool held);
    void accept_client();
    void read_client();
    void on_byte(std::uint8_t byte);
    void on_packet(const std::string& packet);
    void send(const std::string& bytes);
    void send_reply(const std::string& payload);
    void drop_client(const char* why);

    Board& board_;
    Trace& trace_;
    Stub stub_;
    Framer framer_;
    int listen_fd_ = -1, client_fd_ = -1;
    unsigned port_ = 0;
    bool listening_ = false;
    bool held_ = false;
    bool waiting_ = false;   // the client waits for a stop reply
    bool killed_ = false;
    std::string last_reply_;   // framed, for a "-"
};

} // namespace board::gdb
