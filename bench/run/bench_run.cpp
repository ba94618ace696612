// Processor time of h8board per wall-clock second while a --realtime
// program sleeps between ITU0 interrupts every 10 ms (goal: at most 2 % of
// a core). Prints each measurement and the median.
//
//   bench_run [SECONDS [REPEATS]]     (default 5 s, 3 times)
#include "files.h"
#include "process.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (seconds <= 0 || repeats <= 0) {
        std::fprintf(stderr, "usage: bench_run [SECONDS [REPEATS]]\n");
        return 2;
    }
    std::vector<double> shares;
    for (int i = 0; i < repeats; ++i) {
        std::string dir = support::make_temp_dir("/tmp/h8bench-");
        support::Spawn s;
        s.argv = {H8BOARD_PATH, "--link", dir + "/p", "--run", "--realtime", "--flash-in", IDLE_TIMER_MOT};
        int pid = support::start(s);
        if (pid < 0)
            return 1;
        usleep(500000);   // past the start-up
        double cpu0 = support::cpu_seconds_so_far(pid), wall0 = support::now_s();
        usleep(static_cast<useconds_t>(seconds * 1e6));
        double cpu1 = support::cpu_seconds_so_far(pid), wall1 = support::now_s();
        support::Finished f = support::stop(pid, SIGTERM, 10);
        support::remove_tree(dir);
        if (cpu0 < 0 || cpu1 < 0 || !f.exited) {
            std::fprintf(stderr, "bench_run: h8board did not run to the end\n");
            return 1;
        }
        double share = (cpu1 - cpu0) / (wall1 - wall0);
        shares.push_back(share);
        std::printf("run %d: %.2f %% of a core (%.3f s processor time in %.2f s)\n", i + 1, share * 100,
                    cpu1 - cpu0, wall1 - wall0);
    }
    std::sort(shares.begin(), shares.end());
    double median = shares[shares.size() / 2];
    std::printf("h8board --realtime, program asleep between 10 ms timer interrupts: median %.2f %% of a core "
                "(goal at most 2 %%)\n",
                median * 100);
    return 0;
}
