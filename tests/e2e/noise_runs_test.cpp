// Line noise against an image whose data looks like commands: bytes that,
// read as commands, would write another block, the flash control register
// or the firmware itself. Whatever the noise breaks, tarn either succeeds
// with the image in the flash or ends with status 1, and no cell outside
// the blocks it wrote changes (see read_trace for the one exception).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>

#include "image.h"
#include "rig.h"

using namespace e2e;

namespace {

// Blocks 0 to 5 and 100 to 105, random data with command frames planted
// every 64 bytes: writes to block 0x3000 (not in the image), to FLMCR and
// to the firmware at 0xFFF380, a read and an erase check.
Image hostile_image(Rig &rig, const std::string &name)
{
    const std::vector<std::vector<std::uint8_t>> plants = {
        {'w', 0x00, 0x30, 0x00}, {'w', 0xFF, 0xFF, 0x40}, {'w', 0xFF, 0xF3, 0x80}, {'r', 0x00, 0x30, 0x00}, {'e'}};
    Image img;
    std::string text;
    int n = 0;
    for (std::uint32_t first : {0u, 100u}) {
        std::vector<std::uint8_t> d = random_bytes(6 * block_bytes, 50 + first);
        for (std::size_t at = 10; at + 4 < d.size(); at += 64, ++n) {
            const auto &p = plants[n % plants.size()];
            std::copy(p.begin(), p.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const std::uint32_t base = first * block_bytes;
        for (std::size_t i = 0; i < d.size(); ++i) img.put(base + static_cast<std::uint32_t>(i), d[i]);
        text += srec_lines(2, base, d, 32);
    }
    write_file(rig.path(name), text);
    return img;
}

// What the board's trace shows of one run. The protocol has no checksum:
// a byte that the noise turned into another valid byte (no framing error)
// cannot be told from the one sent. Where that hit the write-program, the
// firmware upload, a command byte or an address byte, tarn may have written
// a block elsewhere or run a broken program, and only the exit status can
// be checked; everywhere else (data bytes, answers, any framing error) the
// flash outside the written blocks must stay erased.
struct line_report {
    bool header_changed = false; // upload, command or address byte silently changed
    int framing_errors = 0;      // bytes from the host that arrived without stop bit
    int changed = 0;             // bytes from the host the noise changed
    std::string flash_events;    // flash events, one per line
};

line_report read_trace(const std::string &text, int blocks_written)
{
    line_report r;
    std::istringstream lines(text);
    std::string line;
    // Phase 0: boot; 1: the firmware upload (from the start of the
    // write-program to the firmware's SMR1 write); 2: commands.
    int phase = 0;
    long byte = 0; // host bytes in phase 2, counted by their rx lines
    bool pending = false, pending_fer = false;
    auto header = [&](long k) {
        // "e", then a write frame of 516 bytes per block, then read frames of 4.
        if (k == 0) return true;
        k -= 1;
        if (k < 516L * blocks_written) return k % 516 < 4;
        return true;
    };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string at, source, rest;
        words >> at >> source;
        std::getline(words >> std::ws, rest);
        if (source == "boot" && rest.rfind("starting program", 0) == 0) phase = 1;
        if (source == "sci1" && phase == 1 && rest.rfind("SMR ", 0) == 0) phase = 2;
        if (source == "flash") r.flash_events += rest + "\n";
        if (source == "line" && rest.find("from the host") != std::string::npos) {
            ++r.changed;
            const bool fer = rest.find("without stop bit") != std::string::npos;
            r.framing_errors += fer;
            if (phase < 2 && !fer) r.header_changed = true;
            pending = true;
            pending_fer = fer;
        }
        if (source == "sci1" && rest.rfind("rx ", 0) == 0) {
            if (phase == 2) {
                if (pending && !pending_fer && header(byte)) r.header_changed = true;
                ++byte;
            }
            pending = false;
        }
    }
    return r;
}

// Flash events only in the programming sequence of one byte at a time, each
// latched in a written block; "" when so, else the first event out of place.
std::string out_of_sequence(const std::string &events, const Image &img)
{
    static const std::regex one_byte(
        "FLMCR 0xc0\nEBR1 0xff\nEBR2 0xff\nlatch 0x([0-9a-f]{6}) 0x[0-9a-f]{2}\n"
        "(?:FLMCR 0xc1\nFLMCR 0xc0\npulse 0x[0-9a-f]{6} [0-9]+ states\nFLMCR 0xc4\nFLMCR 0xc0\n){1,6}"
        "EBR1 0x00\nEBR2 0x00\nFLMCR 0x80\n");
    auto it = events.cbegin();
    std::smatch m;
    while (it != events.cend()) {
        if (!std::regex_search(it, events.cend(), m, one_byte, std::regex_constants::match_continuous))
            return std::string(it, std::find(it, events.cend(), '\n'));
        if (!img.used[std::stoul(m[1].str(), nullptr, 16) / block_bytes]) return "latch " + m[1].str();
        it = m[0].second;
    }
    return "";
}

struct noise_case {
    const char *rate;
    int seed;
};
void PrintTo(const noise_case &c, std::ostream *os) { *os << "noise " << c.rate << " seed " << c.seed; }

class NoisyLine : public ::testing::TestWithParam<noise_case> {};

TEST_P(NoisyLine, SucceedsWithTheImageOrFailsWithoutTouchingOtherBlocks)
{
    const noise_case &c = GetParam();
    Rig rig;
    const Image img = hostile_image(rig, "prog.mot");
    ASSERT_TRUE(rig.start_board({"--trace", rig.path("trace.log"), "--fault", std::string("noise=") + c.rate,
                                 "--fault", "seed=" + std::to_string(c.seed)}))
        << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/ev", "prog.mot"}, 90);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    ASSERT_FALSE(r.end.timed_out) << "tarn did not end by itself";
    const line_report line = read_trace(read_file(rig.path("trace.log")), img.used_blocks());
    std::string shown = r.err;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    shown = shown.substr(shown.find_last_of("\n\r") == std::string::npos ? 0 : shown.find_last_of("\n\r") + 1);
    std::printf("figure: noise %s seed %d: %d bytes from the host changed (%d framing errors)%s; "
                "status %d, last line \"%s\"\n",
                c.rate, c.seed, line.changed, line.framing_errors,
                line.header_changed ? ", an upload, command or address byte silently" : "", r.end.status,
                shown.c_str());
    ASSERT_EQ(flash.size(), static_cast<std::size_t>(flash_bytes));
    if (r.end.status == 0) {
        EXPECT_EQ(first_difference(flash, img.as_string()), -1) << "success reported for a wrong flash";
    } else {
        EXPECT_EQ(r.end.status, 1);
    }
    if (line.header_changed) return;
    EXPECT_EQ(out_of_sequence(line.flash_events, img), "");
    for (std::uint32_t a = 0; a < flash_bytes; ++a) {
        if (!img.used[a / block_bytes]) {
            ASSERT_EQ(static_cast<std::uint8_t>(flash[a]), 0xFF)
                << "cell 0x" << std::hex << a << " outside the written blocks changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoisyLine,
                         ::testing::Values(noise_case{"1e-4", 1}, noise_case{"1e-4", 2}, noise_case{"1e-4", 3},
                                           noise_case{"1e-4", 4}, noise_case{"3e-5", 5}, noise_case{"3e-5", 6}),
                         [](const ::testing::TestParamInfo<noise_case> &i) {
                             std::string rate = i.param.rate;
                             for (char &ch : rate)
                                 if (ch == '-') ch = 'm';
                             return "Noise" + rate + "Seed" + std::to_string(i.param.seed);
                         });

}  // namespace
