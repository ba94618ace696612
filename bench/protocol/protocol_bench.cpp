// Processor time of tarn against its wall time during a 32-block write and
// verify with the peer paced at the line rate (9600 / 38400 baud, 10 bits a
// byte): how much of a core a flashing run keeps busy while it waits.
//   protocol_bench --tarn PATH --peer PATH --work DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include "harness.h"

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        std::string *field = a == "--tarn" ? &harness.tarn : a == "--peer" ? &harness.peer
                           : a == "--work" ? &harness.work : nullptr;
        if (field)
            *field = argv[i + 1];
    }
    if (harness.tarn.empty() || harness.peer.empty() || harness.work.empty()) {
        std::fputs("usage: protocol_bench --tarn PATH --peer PATH --work DIR\n", stderr);
        return 2;
    }
    mkdir(harness.work.c_str(), 0755);
    for (std::string *path : {&harness.tarn, &harness.peer, &harness.work}) {
        char *full = realpath(path->c_str(), nullptr);
        if (!full) {
            std::fprintf(stderr, "protocol_bench: %s not found\n", path->c_str());
            return 2;
        }
        *path = full;
        std::free(full);
    }
    image_parts parts;
    for (unsigned b = 0; b < 32; ++b) {
        std::vector<unsigned char> bytes(512);
        for (unsigned i = 0; i < 512; ++i)
            bytes[i] = static_cast<unsigned char>(i * 31 + b);
        parts[b * 512] = bytes;
    }
    run_outcome r = run_case(parts, {"--pace"}, {"/v"});
    if (r.status != 0) {
        std::fprintf(stderr, "protocol_bench: tarn ended with %d:\n%s", r.status, r.err.c_str());
        return 1;
    }
    std::printf("tarn cpu/wall, 32-block write+verify, peer paced at the line rate: %.4f "
                "(cpu %.3f s, wall %.3f s; goal <= 0.02)\n",
                r.cpu_seconds / r.seconds, r.cpu_seconds, r.seconds);
    return 0;
}
