// Run-mode speed of the board on the C examples in fast mode, as a multiple
// of the 16 MHz chip (goal: at least 50 times): blink (ITU0 interrupt every
// 10 ms, asleep in between) and primes (CPU-bound: trial division through
// the kit's 32-bit helpers, and a sieve). Each is measured twice: the board
// in this process (simulated states per wall second of Board::run), and
// h8board as a user runs it (--run --console --flash-in NAME.mot: the whole
// process, S-record loading included). Prints every run and the medians.
//
//   bench_run_c [REPEATS [BLINK_SECONDS]]   (default 5 runs, 20 s of blink)
#include "board.h"
#include "files.h"
#include "process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double chip_hz = 16e6;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string c_example(const std::string& name, const char* ext)
{
    return std::string(TARN_C_EXAMPLES_DIR) + "/" + name + ext;
}

struct InProcess {
    std::uint64_t states = 0;
    double wall_s = 0;
    int status = -1;
};

// The program's flash image on a board reset into run mode, run until it
// ends (exit-on-sleep, or the time limit).
InProcess run_in_process(const std::string& name, double limit_s)
{
    board::BoardConfig config;
    config.exit_on_sleep = true;
    config.time_limit = static_cast<board::States>(limit_s * chip_hz);
    board::Trace trace;
    board::Board b(config, trace);
    b.sci1_end().receive = [](std::uint8_t) {};
    std::string image = support::read_file(c_example(name, ".bin"));
    std::copy(image.begin(), image.end(), b.flash().cells().begin());
    b.set_mode(board::ChipMode::run);
    auto t0 = std::chrono::steady_clock::now();
    b.power_on();
    while (b.end_status() < 0)
        if (b.run(b.now() + 100'000'000) == board::Board::Run::idle)
            break;
    InProcess r;
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.states = b.now();
    r.status = b.end_status();
    return r;
}

// h8board in a child process; returns its wall time, or -1.
double run_h8board(const std::string& name, const std::vector<std::string>& extra, int want_status)
{
    std::string dir = support::make_temp_dir("/tmp/h8benchc-");
    support::Spawn s;
    s.argv = {H8BOARD_PATH, "--run", "--console", "--flash-in", c_example(name, ".mot")};
    s.argv.insert(s.argv.end(), extra.begin(), extra.end());
    s.stdout_file = dir + "/out";
    support::Finished f = support::run(s, 600);
    support::remove_tree(dir);
    if (!f.exited || f.status != want_status) {
        std::fprintf(stderr, "bench_run_c: h8board on %s ended with status %d\n", name.c_str(), f.status);
        return -1;
    }
    return f.wall_s;
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    double blink_s = argc > 2 ? std::atof(argv[2]) : 20;
    if (repeats <= 0 || blink_s <= 0) {
        std::fprintf(stderr, "usage: bench_run_c [REPEATS [BLINK_SECONDS]]\n");
        return 2;
    }
    struct Case {
        const char* name;
        double limit_s;      // simulated time limit
        int status;          // how the run ends: 0 (exit) or 3 (time limit)
    } cases[] = {{"primes", 600, 0}, {"blink", blink_s, 3}};
    for (const Case& c : cases) {
        std::vector<double> inproc, process;
        std::uint64_t states = 0;
        for (int i = 0; i < repeats; ++i) {
            InProcess r = run_in_process(c.name, c.limit_s);
            if (r.status != c.status) {
                std::fprintf(stderr, "bench_run_c: %s ended with status %d in process\n", c.name, r.status);
                return 1;
            }
            states = r.states;
            inproc.push_back(states / chip_hz / r.wall_s);
            std::vector<std::string> extra = {"--exit-on-sleep"};
            if (c.status == 3)
                extra = {"--time-limit", std::to_string(c.limit_s)};
            double wall = run_h8board(c.name, extra, c.status);
            if (wall < 0)
                return 1;
            process.push_back(states / chip_hz / wall);
            std::printf("%s run %d: %.3f s simulated (%llu states); in process %.1fx, h8board %.1fx (%.3f s wall)\n",
                        c.name, i + 1, states / chip_hz, static_cast<unsigned long long>(states), inproc.back(),
                        process.back(), wall);
        }
        std::printf("%s, fast mode: median %.1fx the 16 MHz chip in process, %.1fx as h8board --run --console "
                    "(goal at least 50x)\n",
                    c.name, median(inproc), median(process));
    }
    return 0;
}
