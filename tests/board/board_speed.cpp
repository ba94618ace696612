// Board speed in fast mode with the project's writer firmware: 256 block
// writes and 256 block reads at 38400 baud, and one erase check, in
// simulated time without a pseudo-terminal. Prints one line per figure.
#include "board_rig.h"

#include <chrono>
#include <cstdio>

namespace {

// A file that cannot be opened gives an empty vector, not an error. For write_program that ends in
// "boot failed", because the boot ROM refuses size 0.
std::vector<std::uint8_t> target_binary(const char* name)
{
    std::ifstream in(std::string(TARGET_BIN_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The member initializers take the starting values when a Lap is created, so its place in main
// decides what is measured. `rig` must stay the first member, since s0 and skipped0 are read
// through it.
struct Lap {
    board::BoardRig& rig;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    board::States s0 = rig.board->now();
    std::uint64_t skipped0 = rig.board->skipped_states();
    void print(const char* what) const
    {
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double states = static_cast<double>(rig.board->now() - s0);
        double skipped = static_cast<double>(rig.board->skipped_states() - skipped0);
        // 32 million states in 0.5 s of wall time print as 64.0 Mstates/s and 4.0 x.
        std::printf("board fast mode, %s: %.0f states in %.3f s wall: %.1f Mstates/s = %.1f x the 16 MHz chip "
                    "(%.0f %% of the states skipped in polling loops)\n",
                    what, states, wall, states / wall / 1e6, states / wall / 16e6, 100 * skipped / states);
    }
};

} // namespace

int main()
{
    using board::States;
    board::BoardRig rig({}, false);
    // A cell that is not 0xFF makes the boot ROM erase before it starts the program.
    rig.board->flash().cells()[0] = 0x00;
    if (rig.boot(target_binary("write_program")) != 0xAA) {
        std::fprintf(stderr, "boot failed\n");
        return 1;
    }
    rig.set_rate(38400);
    auto fw = target_binary("writer_firmware");
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(fw.size() >> 8),
                                       static_cast<std::uint8_t>(fw.size())};
    frame.insert(frame.end(), fw.begin(), fw.end());
    rig.send(frame);
    // No answer is due here; the wait only gives the frame time to arrive before the first lap.
    rig.await(1, 20'000'000);

    Lap write{rig};
    for (int b = 0; b < 256; ++b) {
        // The address is b * 512, high byte first: b = 200 gives 0x019000, sent as 0x01, 0x90,
        // 0x00.
        std::vector<std::uint8_t> w = {'w', static_cast<std::uint8_t>(b >> 7), static_cast<std::uint8_t>(b << 1), 0};
        for (int i = 0; i < 512; ++i)
            w.push_back(static_cast<std::uint8_t>(i ^ b));
        // await counts all bytes in `got`, so an old answer left there would end the wait at once.
        rig.got.clear();
        rig.send(w);
        if (!rig.await(1, 400'000'000) || rig.got[0] != 0x06) {
            std::fprintf(stderr, "block %d not written\n", b);
            return 1;
        }
    }
    write.print("128 KiB written");

    Lap read{rig};
    for (int b = 0; b < 256; ++b) {
        rig.got.clear();
        rig.send({'r', static_cast<std::uint8_t>(b >> 7), static_cast<std::uint8_t>(b << 1), 0});
        if (!rig.await(512, 400'000'000)) {
            std::fprintf(stderr, "block %d not read\n", b);
            return 1;
        }
    }
    read.print("128 KiB read");

    // After the writes, 'e' would be answered with 0x15. Erasing before the Lap is created keeps
    // this step out of the figures.
    rig.board->flash().erase();
    Lap check{rig};
    rig.got.clear();
    rig.send({'e'});
    if (!rig.await(1, 400'000'000) || rig.got[0] != 0x06) {
        std::fprintf(stderr, "erase check failed\n");
        return 1;
    }
    check.print("erase check of 128 KiB");
    return 0;
}
