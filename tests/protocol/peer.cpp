// peer: plays the chip's side of tarn's serial protocol on a pseudo-terminal.
//
//   peer --link PATH --log FILE [options]
//
// PATH becomes a symbolic link to the pty slave (created last, so its
// appearance means "ready"). Until SIGTERM/SIGINT the peer answers like the
// boot program, the write-program and the writer firmware, records every
// byte in both directions with the line rate set at that moment
// ("< RATE HEX" received, "> RATE HEX" sent), brought up to date after
// every read.
//
// Options (numbers in C notation, 0x.. allowed):
//   --pace            deliver and send bytes at the line rate (10 bits/byte)
//   --sync-delay MS   ignore the sync zeros for MS ms after the first one
//   --sync-byte X     the byte that answers the sync zeros (0x00)
//   --zeros N         N 0x00 bytes before the answer to 0x55
//   --answer X        the answer to 0x55 (0xAA)
//   --echo-xor X      echoes are the bytes received XOR X (0)
//   --erase-byte X    the erase-end byte (0xAA)
//   --stray N         N bytes 0x15 right behind the erase-end byte
//   --erase-answer X  the answer to "e" (default: ACK when memory is blank)
//   --nak-block B     NAK the write of block B
//   --bad-read A      the read-back of address A comes back inverted
//   --silent-at P     from point P on, send nothing (keeps reading)
//   --hangup-at P     at point P, close the pty (the device disappears)
//   --flash-out FILE  write the 131072 bytes of memory at exit
// Points P: sync, answer, echo, erase, fw, eack, ack:B, read:B (read:B
// sends the first 100 bytes of block B, then the point is reached).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }

struct options {
    std::string link, log, flash_out;
    bool pace = false;
    long sync_delay_ms = 0;
    int sync_byte = 0x00, zeros = 0, answer = 0xAA, echo_xor = 0, erase_byte = 0xAA, stray = 0;
    int erase_answer = -1, nak_block = -1;
    long bad_read = -1;
    std::string silent_at, hangup_at;
};

enum phase { ph_sync, ph_request, ph_len_hi, ph_len_lo, ph_program, ph_fw_hi, ph_fw_lo, ph_fw, ph_command };

options opt;
int master = -1, slave = -1;
bool silent = false, hung_up = false;
std::vector<unsigned char> memory(0x20000, 0xFF);
FILE *log_file;
double rx_free_at = 0, tx_free_at = 0;   // line clocks for --pace

double now_s()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void sleep_until(double when)
{
    double left = when - now_s();
    if (left <= 0)
        return;
    timespec t = {static_cast<time_t>(left), static_cast<long>((left - static_cast<double>(static_cast<time_t>(left))) * 1e9)};
    nanosleep(&t, nullptr);
}

int line_rate()
{
    if (master < 0)
        return 0;
    termios t;
    if (tcgetattr(master, &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

double byte_time(int rate) { return rate > 0 ? 10.0 / rate : 0; }

void hang_up()
{
    if (master >= 0)
        close(master);
    if (slave >= 0)
        close(slave);
    master = slave = -1;
    hung_up = true;
}

// Called at each point of the protocol; true when the peer must stay quiet.
bool reached(const std::string &point)
{
    if (!opt.hangup_at.empty() && opt.hangup_at == point)
        hang_up();
    if (!opt.silent_at.empty() && opt.silent_at == point)
        silent = true;
    return silent || hung_up;
}

void send(const unsigned char *bytes, size_t n)
{
    if (silent || hung_up)
        return;
    int rate = line_rate();
    for (size_t i = 0; i < n; ++i)
        std::fprintf(log_file, "> %d %02X\n", rate, bytes[i]);
    if (!opt.pace) {
        ssize_t put = write(master, bytes, n);
        (void)put;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        double start = tx_free_at > now_s() ? tx_free_at : now_s();
        tx_free_at = start + byte_time(rate);
        sleep_until(tx_free_at);
        ssize_t put = write(master, bytes + i, 1);
        (void)put;
    }
}

void send_byte(int b)
{
    unsigned char c = static_cast<unsigned char>(b);
    send(&c, 1);
}

// ---- the chip's side, one received byte at a time ----
phase ph = ph_sync;
double first_zero_at = -1;
int length = 0, count = 0;
std::vector<unsigned char> frame;

void command_byte(unsigned char c)
{
    frame.push_back(c);
    const unsigned char cmd = frame[0];
    if (cmd == 'e') {
        frame.clear();
        if (reached("eack"))
            return;
        int answer = opt.erase_answer;
        if (answer < 0) {
            answer = 0x06;
            for (unsigned char m : memory)
                if (m != 0xFF) {
                    answer = 0x15;
                    break;
                }
        }
        send_byte(answer);
        return;
    }
    if (cmd != 'w' && cmd != 'r') {
        frame.clear();                  // unknown command: dropped, like the firmware
        return;
    }
    if (frame.size() < 4)
        return;
    const long address = ((frame[1] << 16) | (frame[2] << 8) | frame[3]) & 0x1FE00;
    const long block = address >> 9;
    if (cmd == 'r') {
        frame.clear();
        std::vector<unsigned char> out(memory.begin() + address, memory.begin() + address + 512);
        if (opt.bad_read >= address && opt.bad_read < address + 512)
            out[static_cast<size_t>(opt.bad_read - address)] ^= 0xFF;
        std::string point = "read:" + std::to_string(block);
        if (opt.silent_at == point || opt.hangup_at == point) {
            send(out.data(), 100);
            reached(point);
            return;
        }
        send(out.data(), out.size());
        return;
    }
    if (frame.size() < 4 + 512)
        return;
    std::memcpy(&memory[static_cast<size_t>(address)], &frame[4], 512);
    frame.clear();
    if (reached("ack:" + std::to_string(block)))
        return;
    send_byte(block == opt.nak_block ? 0x15 : 0x06);
}

void take(unsigned char c)
{
    switch (ph) {
    case ph_sync:
        if (c != 0x00)
            return;
        if (first_zero_at < 0)
            first_zero_at = now_s();
        if ((now_s() - first_zero_at) * 1000 < static_cast<double>(opt.sync_delay_ms))
            return;
        ph = ph_request;
        if (!reached("sync"))
            send_byte(opt.sync_byte);
        return;
    case ph_request:
        if (c != 0x55)
            return;                     // zeros still on their way
        ph = ph_len_hi;
        if (reached("answer"))
            return;
        for (int i = 0; i < opt.zeros; ++i)
            send_byte(0x00);
        send_byte(opt.answer);
        return;
    case ph_len_hi:
    case ph_len_lo:
        length = ph == ph_len_hi ? c << 8 : length | c;
        ph = ph == ph_len_hi ? ph_len_lo : ph_program;
        count = 0;
        if (!reached("echo"))
            send_byte(c ^ opt.echo_xor);
        return;
    case ph_program:
        if (!reached("echo"))
            send_byte(c ^ opt.echo_xor);
        if (++count < length)
            return;
        ph = ph_fw_hi;
        if (reached("erase"))
            return;
        {
            std::vector<unsigned char> out(1 + static_cast<size_t>(opt.stray), 0x15);
            out[0] = static_cast<unsigned char>(opt.erase_byte);
            send(out.data(), out.size());
        }
        return;
    case ph_fw_hi:
        length = c << 8;
        ph = ph_fw_lo;
        return;
    case ph_fw_lo:
        length |= c;
        count = 0;
        ph = length ? ph_fw : ph_command;
        return;
    case ph_fw:
        if (++count == length) {
            ph = ph_command;
            reached("fw");
        }
        return;
    case ph_command:
        command_byte(c);
        return;
    }
}

long number(const char *text) { return std::strtol(text, nullptr, 0); }

void parse(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "peer: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--link") opt.link = value();
        else if (a == "--log") opt.log = value();
        else if (a == "--flash-out") opt.flash_out = value();
        else if (a == "--pace") opt.pace = true;
        else if (a == "--sync-delay") opt.sync_delay_ms = number(value());
        else if (a == "--sync-byte") opt.sync_byte = static_cast<int>(number(value()));
        else if (a == "--zeros") opt.zeros = static_cast<int>(number(value()));
        else if (a == "--answer") opt.answer = static_cast<int>(number(value()));
        else if (a == "--echo-xor") opt.echo_xor = static_cast<int>(number(value()));
        else if (a == "--erase-byte") opt.erase_byte = static_cast<int>(number(value()));
        else if (a == "--stray") opt.stray = static_cast<int>(number(value()));
        else if (a == "--erase-answer") opt.erase_answer = static_cast<int>(number(value()));
        else if (a == "--nak-block") opt.nak_block = static_cast<int>(number(value()));
        else if (a == "--bad-read") opt.bad_read = number(value());
        else if (a == "--silent-at") opt.silent_at = value();
        else if (a == "--hangup-at") opt.hangup_at = value();
        else {
            std::fprintf(stderr, "peer: unknown option %s\n", a.c_str());
            std::exit(2);
        }
    }
    if (opt.link.empty() || opt.log.empty()) {
        std::fputs("usage: peer --link PATH --log FILE [options]\n", stderr);
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    parse(argc, argv);
    log_file = std::fopen(opt.log.c_str(), "w");
    if (!log_file) {
        std::perror(opt.log.c_str());
        return 2;
    }
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 2;
    }
    const char *slave_name = ptsname(master);
    // Holding the slave open keeps the master readable before tarn opens it
    // and after tarn has closed it.
    slave = open(slave_name, O_RDWR | O_NOCTTY);
    termios raw;
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        std::perror(slave_name);
        return 2;
    }
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    std::string temp = opt.link + ".new";
    unlink(temp.c_str());
    if (symlink(slave_name, temp.c_str()) != 0 || rename(temp.c_str(), opt.link.c_str()) != 0) {
        std::perror(opt.link.c_str());
        return 2;
    }

    unsigned char buffer[4096];
    while (!stop_requested) {
        if (hung_up) {
            usleep(20000);
            continue;
        }
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
                break;
            usleep(1000);
            continue;
        }
        const double read_at = now_s();
        const int rate = line_rate();
        for (ssize_t i = 0; i < got && !hung_up; ++i) {
            std::fprintf(log_file, "< %d %02X\n", rate, buffer[i]);
            if (opt.pace) {
                double start = rx_free_at > read_at ? rx_free_at : read_at;
                rx_free_at = start + byte_time(rate);
                sleep_until(rx_free_at);
            }
            take(buffer[i]);
        }
        std::fflush(log_file); // a test may wait for what came
    }
    std::fclose(log_file);
    if (!opt.flash_out.empty()) {
        FILE *f = std::fopen(opt.flash_out.c_str(), "wb");
        if (f) {
            std::fwrite(memory.data(), 1, memory.size(), f);
            std::fclose(f);
        }
    }
    hang_up();
    return 0;
}
