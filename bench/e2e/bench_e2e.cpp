// Benchmarks of whole flashing runs and of the S-record loader. Each mode
// prints its figures, one line each, as a ratio where a comparison exists:
//   bench_e2e realtime   full 128 KiB write + verify against h8board --realtime:
//                        wall time / line time, and tarn's processor time / wall time;
//                        h8board's processor time / wall time, the lateness of its
//                        bytes to the host, and wall time / the run's floor
//                        (pacing_figures.h tells how the floor is made up)
//   bench_e2e fast       the same run in fast mode: wall time
//   bench_e2e srec-load  tarn loading a 128 KiB image (and a 10 MB file mostly
//                        beyond the flash) / srec_cat converting it, process
//                        against process
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "target_payload.h"
#include "image.h"
#include "pacing_figures.h"
#include "rig.h"

using namespace e2e;

namespace {

// Time the bytes of a full run need on the line, 10 bits a byte.
double line_time_s(int used_blocks)
{
    const double boot_byte = 10.0 / 9600, fast_byte = 10.0 / 38400;
    // boot: one 64-byte sync block, its answer, 0x55 and 0xAA, the two
    // length bytes and the write-program's bytes each echoed, the erase-end
    // byte; then the firmware's length and bytes at the fourfold rate
    double boot = (64 + 1 + 1 + 1 + 2 * (2 + write_program.length) + 1) * boot_byte;
    double firmware = (2 + writer_firmware.length) * fast_byte;
    double write = used_blocks * (4 + 512 + 1) * fast_byte;   // command, data, ACK
    double read = used_blocks * (4 + 512) * fast_byte;        // command, 512 back
    return boot + firmware + write + read;
}

bool full_image_file(Rig &rig, const std::string &name, Image &img)
{
    auto d = random_bytes(flash_bytes, 7);
    for (std::size_t i = 0; i < d.size(); ++i) img.put(static_cast<std::uint32_t>(i), d[i]);
    return write_file(rig.path(name), srec_lines(2, 0, d, 32));
}

void realtime_board_figures(const Rig &rig, const TarnRun &r, double tarn_start, double tarn_end)
{
    double board_cpu = rig.board_end().cpu_s;
    std::printf("e2e realtime 128 KiB /v: h8board processor %.3f s / wall %.2f s = %.4f (goal <= 0.02)\n",
                board_cpu, r.end.wall_s, board_cpu / r.end.wall_s);
    PacingFigures p = pacing_figures(rig.path("timing"), tarn_start, tarn_end);
    if (!p.why.empty()) {
        std::printf("e2e realtime 128 KiB /v: no pacing figures: %s\n", p.why.c_str());
        return;
    }
    std::printf("e2e realtime 128 KiB /v: lateness of %zu bytes to the host: median %.1f us (goal <= 20 us), "
                "90%% %.1f us, max %.0f us\n",
                p.answer_bytes, p.lateness_median_us, p.lateness_p90_us, p.lateness_max_us);
    std::printf("e2e realtime 128 KiB /v: lateness of the %zu bytes that end a stream (the host waits for them): "
                "median %.1f us (goal <= 20 us), 90%% %.1f us\n",
                p.final_bytes, p.final_median_us, p.final_p90_us);
    std::printf("e2e realtime 128 KiB /v: wall %.3f s / floor %.3f s = %.4f (goal <= 1.003); floor = host bytes "
                "%.3f s + board bytes at the SCI's rate %.3f s + pause %.3f s + board's own time %.3f s + host "
                "turnaround %.3f s\n",
                r.end.wall_s, p.floor_s(), r.end.wall_s / p.floor_s(), p.host_line, p.board_line, p.pause,
                p.board_own, p.host_turn);
}

int flash_run(bool realtime)
{
    Rig rig;
    Image img;
    if (!full_image_file(rig, "full.mot", img)) return 2;
    std::vector<std::string> extra;
    if (realtime) extra = {"--realtime", "--timing-log", rig.path("timing")};
    if (!rig.start_board(extra) || !rig.configure()) {
        std::fprintf(stderr, "%s\n", rig.why().c_str());
        return 2;
    }
    double tarn_start = now_s();
    TarnRun r = rig.run_tarn({"/v", "full.mot"}, realtime ? 400 : 120);
    double tarn_end = now_s();
    std::string flash;
    bool stopped = rig.stop_board(flash);
    if (!r.end.exited || r.end.status != 0 || !stopped || flash != img.as_string()) {
        std::fprintf(stderr, "run failed (status %d): %s\n%s\n", r.end.status,
                     visible(r.err).c_str(), rig.why().c_str());
        return 1;
    }
    if (realtime) {
        double line = line_time_s(256);
        std::printf("e2e realtime 128 KiB /v: wall %.2f s / line time %.2f s = %.4f (goal <= 1.02)\n",
                    r.end.wall_s, line, r.end.wall_s / line);
        std::printf("e2e realtime 128 KiB /v: tarn processor %.3f s / wall %.2f s = %.4f (goal <= 0.02)\n",
                    r.end.cpu_s, r.end.wall_s, r.end.cpu_s / r.end.wall_s);
        realtime_board_figures(rig, r, tarn_start, tarn_end);
    } else {
        std::printf("e2e fast 128 KiB /v: wall %.2f s (goal <= 0.6 s); processor: tarn %.3f s, h8board %.2f s\n",
                    r.end.wall_s, r.end.cpu_s, rig.board_end().cpu_s);
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time from the start of a process to its end, waited for in the
// kernel: runs of a few milliseconds need no polling grain in the figure.
double wall_of(const Spawn &s, int &status)
{
    const double t0 = now_s();
    const int pid = start(s);
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
        status = -1;
        return 0;
    }
    const double wall = now_s() - t0;
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return wall;
}

// One S-record file loaded by tarn and converted by srec_cat, process
// against process, the runs alternated. tarn is a copy configured for a
// port that does not exist, so it loads the file and stops at the open.
bool time_srec_load(Rig &rig, const std::string &file, const std::string &label, double goal)
{
    std::vector<double> loader, tool;
    for (int i = 0; i < 15; ++i) {
        Spawn t;
        t.argv = {rig.copy(), file};
        t.cwd = rig.dir();
        t.stderr_file = rig.path("load.err");
        int status = 0;
        loader.push_back(wall_of(t, status));
        const std::string err = read_file(rig.path("load.err"));
        if (status != 1 || err.rfind("comm open failed\n", 0) != 0) {
            std::fprintf(stderr, "tarn did not stop at the port: %s\n", visible(err).c_str());
            return false;
        }
        Spawn s;
        s.argv = {tools().srec_cat, rig.path(file), "-o", "/dev/null", "-binary"};
        tool.push_back(wall_of(s, status));
        if (status != 0) {
            std::fprintf(stderr, "srec_cat could not read %s\n", file.c_str());
            return false;
        }
    }
    double a = median(loader), b = median(tool);
    std::printf("srec load %s: tarn %.2f ms / srec_cat to binary %.2f ms = %.4f (goal <= %.2f)\n",
                label.c_str(), a * 1e3, b * 1e3, a / b, goal);
    return true;
}

int srec_load()
{
    Rig rig;
    if (!rig.configure()) {
        std::fprintf(stderr, "%s\n", rig.why().c_str());
        return 2;
    }
    // the flash image as srec_cat writes it (S2 records of 32 bytes), and a
    // file of about 10 MB with 97 % of its records beyond the flash
    auto d = random_bytes(flash_bytes, 8);
    write_file(rig.path("data.bin"), std::string(d.begin(), d.end()));
    auto far = random_bytes(32 * flash_bytes, 9);
    write_file(rig.path("far.bin"), std::string(far.begin(), far.end()));
    Spawn make;
    make.argv = {tools().srec_cat, rig.path("data.bin"), "-binary", "-o", rig.path("image.srec")};
    Spawn make_far;
    make_far.argv = {tools().srec_cat, rig.path("data.bin"), "-binary", rig.path("far.bin"), "-binary",
                     "-offset", "0x100000", "-o", rig.path("far.srec")};
    if (run(make, 60).status != 0 || run(make_far, 60).status != 0) {
        std::fprintf(stderr, "srec_cat could not write the files\n");
        return 2;
    }
    if (!time_srec_load(rig, "image.srec", "128 KiB", 0.25)) return 1;
    if (!time_srec_load(rig, "far.srec", "10 MB, 97 % beyond the flash", 0.25)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "realtime") return flash_run(true);
    if (mode == "fast") return flash_run(false);
    if (mode == "srec-load") return srec_load();
    std::fprintf(stderr, "usage: bench_e2e realtime|fast|srec-load\n");
    return 2;
}
