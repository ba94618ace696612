// The close-then-reopen-at-once cycle of h8board --reset-on-close, many
// times over, with busy loops on the board's processor: each cycle opens
// the line, uploads a program that echoes through the boot ROM, checks that
// it echoes, closes the line and opens it again at once. The next cycle's
// upload checks that the boot ROM answers (the echo program would return
// the 0x55 of the bit-rate exchange instead of 0xAA): a close the board did
// not see is a miss. Prints the figures; status 1 when a cycle missed.
//
//   reopen_stress [--cycles N] [--busy K] [--cpu C] [--board PATH]
//     (default 4000 cycles, 2 busy loops, on the last processor, the
//     h8board of this build)
#include "files.h"
#include "process.h"
#include "raw_line.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

int remaining_ms(clock_type::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool send(int fd, const Bytes& b)
{
    std::size_t done = 0;
    auto end = clock_type::now() + std::chrono::seconds(5);
    while (done < b.size()) {
        ssize_t n = write(fd, b.data() + done, b.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, remaining_ms(end)) != 1)
            return false;
    }
    return true;
}

// One byte within `timeout_ms`, or -1.
int receive(int fd, int timeout_ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::uint8_t b;
        if (read(fd, &b, 1) == 1)
            return b;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, remaining_ms(end)) != 1)
            return -1;
    }
}

// The boot-mode exchange; the final answer (0xAA: started), the answer to
// the 0x55 when it was not 0xAA, or -1 when an answer did not come.
int boot_upload(int fd, const Bytes& program)
{
    int first = -1;
    for (auto end = clock_type::now() + std::chrono::seconds(5); first < 0 && remaining_ms(end) > 0;) {
        if (!send(fd, Bytes(64, 0x00)))
            return -1;
        first = receive(fd, 50);
    }
    if (first != 0x00 || !send(fd, {0x55}))
        return -1;
    int b;
    do
        b = receive(fd, 5000);
    while (b == 0x00);
    if (b != 0xAA)
        return b;
    Bytes frame = {static_cast<std::uint8_t>(program.size() >> 8), static_cast<std::uint8_t>(program.size())};
    frame.insert(frame.end(), program.begin(), program.end());
    for (std::uint8_t c : frame)
        if (!send(fd, {c}) || receive(fd, 5000) < 0)
            return -1;
    return receive(fd, 10000);
}

bool pin(pid_t pid, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

pid_t start_busy_loop(int cpu)
{
    pid_t pid = fork();
    if (pid == 0) {
        pin(0, cpu);
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
    }
    return pid;
}

int usage()
{
    std::fprintf(stderr, "usage: reopen_stress [--cycles N] [--busy K] [--cpu C] [--board PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long cycles = 4000;
    int busy = 2;
    int cpu = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    std::string h8board = H8BOARD_PATH;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (a == "--board") {
            h8board = argv[++i];
            continue;
        }
        long v = std::strtol(argv[++i], nullptr, 10);
        if (a == "--cycles" && v > 0)
            cycles = v;
        else if (a == "--busy" && v >= 0 && v <= 64)
            busy = static_cast<int>(v);
        else if (a == "--cpu" && v >= 0 && v < CPU_SETSIZE)
            cpu = static_cast<int>(v);
        else
            return usage();
    }
    std::ifstream in(ECHO_BIN, std::ios::binary);
    Bytes program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty()) {
        std::fprintf(stderr, "reopen_stress: cannot read %s\n", ECHO_BIN);
        return 1;
    }

    std::string dir = support::make_temp_dir("/tmp/h8reopen-");
    std::string link = dir + "/p";
    support::OutputChild board;
    if (!board.start({h8board, "--link", link, "--reset-on-close"}) ||
        !board.wait_for("h8board: listening on " + link + "\n")) {
        std::fprintf(stderr, "reopen_stress: h8board did not start\n%s", board.output.c_str());
        support::remove_tree(dir);
        return 1;
    }
    if (!pin(board.pid, cpu)) {
        std::fprintf(stderr, "reopen_stress: cannot pin h8board to processor %d: %s\n", cpu, std::strerror(errno));
        support::remove_tree(dir);
        return 1;
    }
    std::vector<pid_t> loops;
    for (int i = 0; i < busy; ++i)
        loops.push_back(start_busy_loop(cpu));

    long misses = 0, lost = 0;
    auto t0 = clock_type::now();
    int fd = open_raw_line(link, B9600);
    for (long k = 0; k < cycles && fd >= 0; ++k) {
        int answer = boot_upload(fd, program);
        if (answer != 0xAA) {
            ++misses;
            std::fprintf(stderr, "cycle %ld: the boot ROM did not answer (%s 0x%02x)\n", k,
                         answer < 0 ? "no answer," : "answer", answer < 0 ? 0 : answer);
        } else if (!send(fd, {'k'}) || receive(fd, 5000) != 'k') {
            ++lost;
            std::fprintf(stderr, "cycle %ld: the program did not echo\n", k);
        }
        close(fd);
        fd = open_raw_line(link, B9600); // at once
    }
    double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (fd >= 0)
        close(fd);
    for (pid_t p : loops) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    int status = board.stop();
    support::remove_tree(dir);
    std::printf("reopen_stress: %ld cycles, %d busy loop(s) on processor %d with h8board: %ld missed "
                "(next host met the old program), %ld without the echo; %.2f ms a cycle; h8board status %d\n",
                cycles, busy, cpu, misses, lost, seconds * 1000 / static_cast<double>(cycles), status);
    return misses == 0 && lost == 0 && status == 0 ? 0 : 1;
}
