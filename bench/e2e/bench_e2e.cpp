// Benchmarks of whole flashing runs and of the S-record loader. Each mode
// prints its figures, one line each, as a ratio where a comparison exists:
//   bench_e2e realtime   full 128 KiB write + verify against h8board --realtime:
//                        wall time / line time, and tarn's processor time / wall time
//   bench_e2e fast       the same run in fast mode: wall time
//   bench_e2e srec-load  tarn's loader on a 128 KiB image / srec_cat converting it
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fw.h"
#include "target_payload.h"
#include "image.h"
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

int flash_run(bool realtime)
{
    Rig rig;
    Image img;
    if (!full_image_file(rig, "full.mot", img)) return 2;
    std::vector<std::string> extra;
    if (realtime) extra.push_back("--realtime");
    if (!rig.start_board(extra) || !rig.configure()) {
        std::fprintf(stderr, "%s\n", rig.why().c_str());
        return 2;
    }
    TarnRun r = rig.run_tarn({"/v", "full.mot"}, realtime ? 400 : 120);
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
    } else {
        std::printf("e2e fast 128 KiB /v: wall %.2f s (goal <= 5 s); processor: tarn %.3f s, h8board %.2f s\n",
                    r.end.wall_s, r.end.cpu_s, rig.board_end().cpu_s);
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int srec_load()
{
    Rig rig;
    auto d = random_bytes(flash_bytes, 8);
    write_file(rig.path("data.bin"), std::string(d.begin(), d.end()));
    // the file as srec_cat writes it (S2 records of 32 bytes)
    Spawn make;
    make.argv = {tools().srec_cat, rig.path("data.bin"), "-binary", "-o", rig.path("image.srec")};
    if (run(make, 60).status != 0) {
        std::fprintf(stderr, "srec_cat could not write the file\n");
        return 2;
    }
    std::string path = rig.path("image.srec");
    std::vector<double> loader, tool;
    for (int i = 0; i < 15; ++i) {
        std::memset(block_map, 0, sizeof block_map);
        double t0 = now_s();
        load_srecords(path.c_str());
        loader.push_back(now_s() - t0);
        if (std::memcmp(flash_image, d.data(), d.size()) != 0) {
            std::fprintf(stderr, "the loader's image differs from the data\n");
            return 1;
        }
    }
    for (int i = 0; i < 7; ++i) {
        Spawn s;
        s.argv = {tools().srec_cat, path, "-o", rig.path("out.bin"), "-binary"};
        Finished f = run(s, 60);
        if (f.status != 0) return 2;
        tool.push_back(f.wall_s);
    }
    double a = median(loader), b = median(tool);
    std::printf("srec load 128 KiB: tarn loader %.2f ms / srec_cat to binary %.2f ms = %.4f (goal <= 0.25)\n",
                a * 1e3, b * 1e3, a / b);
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
