/*
 * Serves one GDB client at a time over loopback TCP, between the board's turns. bind() comes
 * first; before_turn() starts listening once the program runs, and the descriptors from entries()
 * are polled and the results passed to handle(). Bytes read go through the framer to on_packet(),
 * where the stub decides the answer. held_ says that the CPU is kept still, and waiting_ that the
 * client has resumed it and is owed a stop reply, which comes from after_turn() or from an
 * interrupt.
 */
#include "gdb_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace board::gdb {

namespace {
constexpr int write_wait_ms = 5000;   // a client that reads nothing for this long is dropped
} // namespace

Server::~Server()
{
    if (client_fd_ >= 0)
        close(client_fd_);
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

// Only binds: the socket does not listen until before_turn() makes it, and a client that tries
// earlier is refused. With port 0 the system chooses, and getsockname() reads back its choice.
bool Server::bind(unsigned port, std::string& error)
{
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) {
        error = std::string("cannot open a socket for GDB: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "cannot listen for GDB on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
}

void Server::hold(bool held)
{
    if (held == held_)
        return;
    held_ = held;
    if (on_hold)
        on_hold(held);
}

void Server::before_turn()
{
    // listening_ is not reset once set, so the rest happens once; after a failed listen() it stays
    // false and the next turn tries again.
    if (listening_ || board_.mode() != ChipMode::run || !board_.program_running())
        return;
    if (listen(listen_fd_, 1) != 0) {
        trace_.log(board_.now(), "gdb", "cannot listen: %s", std::strerror(errno));
        return;
    }
    listening_ = true;
    hold(true);
    trace_.log(board_.now(), "gdb", "listening on 127.0.0.1:%u; CPU held at 0x%06x", port_, board_.cpu().pc);
    trace_.flush();
    std::fprintf(notice, "h8board: GDB listening on 127.0.0.1:%u\n", port_);
    std::fflush(notice);
}

Board::Run Server::after_turn(Board::Run r)
{
    if (r != Board::Run::stopped && r != Board::Run::ended)
        return r;
    if (!waiting_) {
        // No client waits (it has gone): breakpoints went with it.
        if (r == Board::Run::stopped) {
            board_.cpu().clear_breakpoint_stop();
            return Board::Run::limit;
        }
        return r;
    }
    std::string reply = stub_.stop_reply(r);
    waiting_ = false;
    send_reply(reply);
    trace_.log(board_.now(), "gdb", "stopped at 0x%06x: %s", board_.cpu().pc & 0xFFFFFF, reply.c_str());
    if (stub_.finished()) {
        drop_client("the run has ended");
        return Board::Run::ended;
    }
    // Reached even when sending the reply has dropped the client, so the CPU then waits, held, for
    // the next one.
    hold(true);
    return Board::Run::idle;
}

void Server::entries(pollfd* fds) const
{
    // poll() skips entries with a negative descriptor, so both slots are filled in whether or not
    // there is a client.
    fds[0] = {listening_ ? listen_fd_ : -1, POLLIN, 0};
    fds[1] = {client_fd_, POLLIN, 0};
}

void Server::handle(const pollfd* fds)
{
    // The client goes first: if it has closed and another is connecting in the same round, its
    // place is free before accept_client() looks. Any event counts, as read() also reports a
    // hang-up or an error.
    if (fds[1].fd >= 0 && fds[1].revents)
        read_client();
    if (fds[0].fd >= 0 && (fds[0].revents & POLLIN))
        accept_client();
}

void Server::accept_client()
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    if (client_fd_ >= 0) {
        trace_.log(board_.now(), "gdb", "second client from port %u refused: one is connected", ntohs(a.sin_port));
        trace_.flush();
        close(fd);
        return;
    }
    int on = 1;
    // Replies are often short; without this the system could hold one back to gather more data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_fd_ = fd;
    // Nothing of the last client may carry over: neither half a packet nor a reply that a "-"
    // would send again.
    framer_ = Framer();
    last_reply_.clear();
    stub_.new_client();
    hold(true);
    waiting_ = false;
    trace_.log(board_.now(), "gdb", "client connected from port %u; CPU held at 0x%06x", ntohs(a.sin_port),
               board_.cpu().pc & 0xFFFFFF);
    trace_.flush();
}

// Does nothing without a client, so a second call has no effect. held_ is left as it is: a caller
// that wants the CPU to run on, as for a detach, lets it go itself.
void Server::drop_client(const char* why)
{
    if (client_fd_ < 0)
        return;
    trace_.log(board_.now(), "gdb", "client gone: %s", why);
    trace_.flush();
    close(client_fd_);
    client_fd_ = -1;
    waiting_ = false;
    stub_.drop_breakpoints();
}

void Server::read_client()
{
    std::uint8_t buf[4096];
    ssize_t n = read(client_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        if (framer_.in_packet()) {
            std::string why = "left in the middle of a packet ('" + printable(framer_.partial()) + "')";
            drop_client(why.c_str());
        } else {
            drop_client(n == 0 ? "closed the connection" : std::strerror(errno));
        }
        return;
    }
    // A packet can end the client through a detach, a kill or a failed send; the rest of the
    // buffer is then dropped.
    for (ssize_t i = 0; i < n && client_fd_ >= 0 && !killed_; ++i)
        on_byte(buf[i]);
}

void Server::on_byte(std::uint8_t byte)
{
    switch (framer_.feed(byte)) {
    case Framer::Event::none:
    case Framer::Event::ack:
        return;
    case Framer::Event::packet:
        send("+");
        on_packet(framer_.payload());
        return;
    case Framer::Event::bad_checksum:
        trace_.log(board_.now(), "gdb", "bad checksum (%s) in packet '%s'; asked again", framer_.detail().c_str(),
                   printable(framer_.payload()).c_str());
        trace_.flush();
        send("-");
        return;
    case Framer::Event::cut_off:
        trace_.log(board_.now(), "gdb", "packet cut off by a new one: '$%s'", printable(framer_.payload()).c_str());
        trace_.flush();
        return;
    case Framer::Event::too_long:
        trace_.log(board_.now(), "gdb", "packet longer than %zu bytes dropped; asked again", max_packet);
        trace_.flush();
        send("-");
        return;
    case Framer::Event::nack:
        if (!last_reply_.empty()) {
            trace_.log(board_.now(), "gdb", "client asked for the last reply again");
            send(last_reply_);
        }
        return;
    case Framer::Event::interrupt:
        // A 0x03 while the client is owed no reply is ignored: an extra stop reply could be taken
        // for the answer to its next packet.
        if (waiting_) {
            hold(true);
            waiting_ = false;
            std::string reply = stub_.stop_reply(Board::Run::limit, true);
            trace_.log(board_.now(), "gdb", "interrupted at 0x%06x", board_.cpu().pc & 0xFFFFFF);
            send_reply(reply);
        }
        return;
    case Framer::Event::stray:
        trace_.log(board_.now(), "gdb", "stray byte 0x%02x outside a packet ignored", byte);
        return;
    }
}

void Server::on_packet(const std::string& packet)
{
    if (waiting_) {
        trace_.log(board_.now(), "gdb", "packet '%s' while the program runs ignored", printable(packet).c_str());
        return;
    }
    std::string reply;
    switch (stub_.handle(packet, reply)) {
    case Stub::Action::reply:
        send_reply(reply);
        if (stub_.finished())
            drop_client("the run has ended");
        return;
    // No reply yet: the protocol answers a continue or a step only when the program stops.
    case Stub::Action::resume:
        waiting_ = true;
        hold(false);
        return;
    case Stub::Action::kill:
        trace_.log(board_.now(), "gdb", "program killed by the client");
        killed_ = true;
        drop_client("killed the program");
        return;
    case Stub::Action::detach:
        // The reply must go out before drop_client() closes the socket. The CPU is let go last,
        // when the breakpoints have been dropped.
        send_reply(reply);
        drop_client("detached; the program runs on");
        hold(false);
        return;
    }
}

void Server::send_reply(const std::string& payload)
{
    last_reply_ = frame(payload);
    send(last_reply_);
}

// Sends all of bytes or drops the client. The socket does not block, so when its buffer is full
// this waits in poll(), up to write_wait_ms at a time, and the caller waits with it. MSG_NOSIGNAL
// turns a write to a closed connection into an error instead of a SIGPIPE, which would by default
// end the process.
void Server::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (client_fd_ >= 0 && done < bytes.size()) {
        ssize_t n = ::send(client_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p = {client_fd_, POLLOUT, 0};
            if (poll(&p, 1, write_wait_ms) > 0)
                continue;
            drop_client("reads nothing");
            return;
        }
        drop_client(n < 0 ? std::strerror(errno) : "closed the connection");
        return;
    }
}

} // namespace board::gdb
