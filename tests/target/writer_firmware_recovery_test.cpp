// The writer firmware back in step after broken bytes, and no programming
// outside the flash: broken command and address bytes, data that looks like
// commands and addresses, write addresses outside the flash, host pauses in
// a frame whose programming stopped, and the quiet time before the NAK.
#include "target_board.h"
#include "target_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

namespace {

// Data bytes none of which is a command byte or 0xFF.
std::vector<std::uint8_t> plain_data(std::uint8_t seed)
{
    std::vector<std::uint8_t> d(512);
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::uint8_t b = static_cast<std::uint8_t>(i * 7 + seed);
        if (b == 'e' || b == 'r' || b == 'w' || b == 0xFF)
            b = 0x5A;
        d[i] = b;
    }
    return d;
}

// Data that, read as commands, would program flash outside the block, write
// the flash control register, overwrite the firmware, read out a block and
// run an erase check.
std::vector<std::uint8_t> hostile_data()
{
    std::vector<std::uint8_t> d = plain_data(11);
    const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> plants = {
        {60, {'w', 0x00, 0x30, 0x00}},  // a block elsewhere in the flash
        {130, {'w', 0xFF, 0xFF, 0x40}}, // FLMCR, with EBR1/EBR2 after it
        {200, {'w', 0xFF, 0xF3, 0x80}}, // the firmware's own code
        {300, {'r', 0x00, 0x00, 0x00}},
        {400, {'e'}},
        {470, {'w', 0x00, 0x30, 0x00}},
    };
    for (const auto &[at, bytes] : plants)
        std::copy(bytes.begin(), bytes.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
    return d;
}

constexpr std::size_t none = SIZE_MAX;

enum class answer { none, right_after, after_quiet, in_the_pause };

struct recovery_case {
    const char *name;
    std::vector<std::uint8_t> bytes; // the frame as the host sends it
    std::size_t broken;              // index of the byte that arrives broken, or none
    std::size_t pause_after;         // index of the byte after which the host pauses, or none
    int pause_chars;
    std::uint8_t reply;              // the one answer byte (unused for answer::none)
    answer when;
    std::uint32_t block;             // the addressed block
    std::size_t programmed;          // leading data bytes that reach the flash
};

void PrintTo(const recovery_case &c, std::ostream *os) { *os << c.name; }

// The host's side of the line at the firmware's rate: 38400 at BRR1 = 12.
double host_baud(target_board &t, std::uint8_t brr)
{
    return brr == 12 ? writer_baud : t.board.sci1().baud();
}

// States one character takes on the host's side of the line.
board::States host_char(double baud) { return static_cast<board::States>(std::llround(10 * 16e6 / baud)); }

// Runs the board up to `when` (to the instruction boundary at or after it).
void run_to(target_board &t, board::States when)
{
    while (t.board.now() < when) {
        const board::States was = t.board.now();
        if (t.board.run(when) == board::Board::Run::idle)
            t.board.idle_advance(when);
        if (t.board.now() == was)
            return;
    }
}

// Sends `bytes` back to back from an idle line, byte `broken` at a quarter
// of the rate (it arrives with a framing error), with `pause_chars`
// character times of idle line after byte `pause_after`. Returns the
// arrival time of the byte before the pause (or 0); `last` is that of the
// frame's last byte.
board::States send_frame(target_board &t, const recovery_case &c, double baud, board::States &last)
{
    board::States arrival = t.board.now(), before_pause = 0;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        const double rate = i == c.broken ? baud / 4 : baud;
        t.send({c.bytes[i]}, rate);
        arrival += host_char(rate);
        if (i == c.pause_after) {
            before_pause = arrival;
            run_to(t, arrival + static_cast<board::States>(c.pause_chars) * host_char(baud));
            arrival = t.board.now();
        }
    }
    last = arrival;
    return before_pause;
}

// Times at which bytes from the host came in (with or without an error).
std::vector<board::States> arrivals(const target_board &t)
{
    std::vector<board::States> at;
    for (const auto &e : t.events("sci1"))
        if (e.text.rfind("rx ", 0) == 0)
            at.push_back(e.at);
    return at;
}

// The flash control registers are written only in the programming sequence
// of one byte, for bytes latched in [lo, hi): VPPE on, EBR1/EBR2 all ones,
// the latch, 1 to 6 rounds of pulse and verify, EBR1/EBR2 cleared, VPPE off.
// Returns the number of bytes programmed, or a failure naming the event.
::testing::AssertionResult flash_writes_only_in_sequence(const target_board &t, std::uint32_t lo,
                                                         std::uint32_t hi, std::size_t &bytes)
{
    std::string seq;
    for (const auto &e : t.events("flash"))
        seq += e.text + "\n";
    static const std::regex one_byte(
        "FLMCR 0xc0\nEBR1 0xff\nEBR2 0xff\nlatch 0x([0-9a-f]{6}) 0x[0-9a-f]{2}\n"
        "(?:FLMCR 0xc1\nFLMCR 0xc0\npulse 0x[0-9a-f]{6} [0-9]+ states\nFLMCR 0xc4\nFLMCR 0xc0\n){1,6}"
        "EBR1 0x00\nEBR2 0x00\nFLMCR 0x80\n");
    bytes = 0;
    auto it = seq.cbegin();
    std::smatch m;
    while (it != seq.cend()) {
        if (!std::regex_search(it, seq.cend(), m, one_byte, std::regex_constants::match_continuous))
            return ::testing::AssertionFailure()
                   << "flash event out of sequence: " << std::string(it, std::find(it, seq.cend(), '\n'));
        const std::uint32_t addr = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
        if (addr < lo || addr >= hi)
            return ::testing::AssertionFailure() << "latch at 0x" << std::hex << addr << " outside the block";
        ++bytes;
        it = m[0].second;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult firmware_unchanged(target_board &t)
{
    for (std::int32_t i = 0; i < writer_firmware.length; ++i)
        if (t.board.bus().peek(load_address + static_cast<std::uint32_t>(i)) != writer_firmware.bytes[i])
            return ::testing::AssertionFailure() << "firmware byte at 0x" << std::hex << load_address + i
                                                 << " changed";
    return ::testing::AssertionSuccess();
}

class Recovery : public ::testing::TestWithParam<recovery_case> {};

TEST_P(Recovery, NothingOutsideTheBlockOneAnswerAndTheNextCommandServed)
{
    const recovery_case &c = GetParam();
    target_board t;
    t.start_firmware();
    const board::States ch = t.board.sci1().char_time();
    board::States last = 0;
    const board::States before_pause = send_frame(t, c, writer_baud, last);
    run_to(t, last + 30 * ch); // everything in, and time for an answer
    const auto in = arrivals(t);
    ASSERT_EQ(in.size(), c.bytes.size());
    ASSERT_EQ(in.back(), last);

    // At most the one answer, at its time.
    if (c.when == answer::none) {
        EXPECT_TRUE(t.to_host.empty()) << t.to_host.size() << " bytes answered";
    } else {
        ASSERT_EQ(t.to_host, std::vector<std::uint8_t>{c.reply});
        const board::States start = t.to_host_at[0] - ch;
        if (c.when == answer::right_after) {
            EXPECT_GT(start, in.back());
            EXPECT_LT(start, in.back() + 2 * ch);
        } else if (c.when == answer::after_quiet) {
            EXPECT_GE(start, in.back() + 9 * ch) << "NAK before the line was quiet";
            EXPECT_LT(start, in.back() + 9 * ch + ch / 8);
        } else {
            EXPECT_GE(start, before_pause + 9 * ch);
            EXPECT_LT(start, before_pause + 9 * ch + ch / 8);
        }
    }

    // The flash: nothing outside the block, a prefix of the data inside it.
    const std::vector<std::uint8_t> data(c.bytes.size() > 4 ? c.bytes.begin() + 4 : c.bytes.end(), c.bytes.end());
    std::vector<std::uint8_t> want(0x20000, 0xFF);
    for (std::size_t i = 0; i < c.programmed; ++i)
        want[c.block + i] = data[i];
    const auto &cells = t.board.flash().cells();
    const auto diff = std::mismatch(cells.begin(), cells.end(), want.begin());
    EXPECT_TRUE(diff.first == cells.end()) << "flash differs at 0x" << std::hex << (diff.first - cells.begin());
    std::size_t latched = 0;
    EXPECT_TRUE(flash_writes_only_in_sequence(t, c.block, c.block + 512, latched));
    EXPECT_EQ(latched, static_cast<std::size_t>(std::count_if(data.begin(), data.begin() + c.programmed,
                                                              [](std::uint8_t b) { return b != 0xFF; })));
    EXPECT_EQ(t.board.flash().misuse_count(), 0);
    EXPECT_TRUE(firmware_unchanged(t));

    // The next command is served: a write and its read-back.
    const std::size_t answered = t.to_host.size();
    const std::vector<std::uint8_t> next = plain_data(99);
    t.send(frame('w', 0x01C000, next));
    ASSERT_EQ(t.receive(1), std::vector<std::uint8_t>{ACK});
    t.send(frame('r', 0x01C000));
    EXPECT_EQ(t.receive(512), next);
    t.run_for(20 * ch);
    EXPECT_EQ(t.to_host.size(), answered + 513);
    EXPECT_TRUE(firmware_unchanged(t));
}

const std::vector<std::uint8_t> hostile = hostile_data();
const std::vector<std::uint8_t> plain = plain_data(3);

// A frame whose programming stops at data byte 100, with a pause after
// data byte 300.
recovery_case pause_case(const char *name, int chars, answer when)
{
    return {name, frame('w', 0x000400, plain), 4 + 100, 4 + 300, chars, NAK, when, 0x000400, 100};
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Recovery,
    ::testing::Values(
        // A broken command byte: its frame is taken in, nothing is answered.
        recovery_case{"broken_w_command", frame('w', 0x000400, hostile), 0, none, 0, 0, answer::none, 0x000400, 0},
        recovery_case{"broken_w_command_block_7200", frame('w', 0x007200, hostile), 0, none, 0, 0, answer::none,
                      0x007200, 0},
        recovery_case{"broken_r_command_block_6500", frame('r', 0x006500), 0, none, 0, 0, answer::none, 0x006500, 0},
        recovery_case{"broken_e_command", {'e'}, 0, none, 0, 0, answer::none, 0, 0},
        // A broken address byte: a write answers NAK once the line is quiet,
        // a read answers nothing.
        recovery_case{"broken_w_address", frame('w', 0x000400, hostile), 2, none, 0, NAK, answer::after_quiet,
                      0x000400, 0},
        recovery_case{"broken_last_w_address_byte", frame('w', 0x000400, hostile), 3, none, 0, NAK,
                      answer::after_quiet, 0x000400, 0},
        recovery_case{"broken_r_address", frame('r', 0x007700), 3, none, 0, 0, answer::none, 0x007700, 0},
        // Data that looks like commands is data.
        recovery_case{"commands_in_the_data", frame('w', 0x000400, hostile), none, none, 0, ACK,
                      answer::right_after, 0x000400, 512},
        recovery_case{"commands_in_the_data_of_a_stopped_frame", frame('w', 0x000400, hostile), 4 + 20, none, 0, NAK,
                      answer::after_quiet, 0x000400, 20},
        // Blocks not wholly in the flash: 512 bytes taken, nothing programmed, NAK.
        recovery_case{"address_past_the_flash", frame('w', 0x020000, hostile), none, none, 0, NAK,
                      answer::right_after, 0x020000, 0},
        recovery_case{"block_across_the_end", frame('w', 0x01FE01, hostile), none, none, 0, NAK, answer::right_after,
                      0x01FE01, 0},
        recovery_case{"address_of_FLMCR", frame('w', 0xFFFF40, hostile), none, none, 0, NAK, answer::right_after,
                      0xFFFF40, 0},
        recovery_case{"address_of_the_firmware", frame('w', 0xFFF380, hostile), none, none, 0, NAK,
                      answer::right_after, 0xFFF380, 0},
        // In the flash, aligned or not: programmed as sent.
        recovery_case{"last_block", frame('w', 0x01FE00, hostile), none, none, 0, ACK, answer::right_after, 0x01FE00,
                      512},
        recovery_case{"misaligned_in_the_flash", frame('w', 0x000123, hostile), none, none, 0, ACK,
                      answer::right_after, 0x000123, 512},
        // Pauses shorter than the quiet time keep the frame; a longer one
        // gets the NAK in the pause (the rest, no commands, is dropped).
        pause_case("pause_4_chars", 4, answer::after_quiet), pause_case("pause_6_chars", 6, answer::after_quiet),
        pause_case("pause_7_chars", 7, answer::after_quiet), pause_case("pause_9_chars", 9, answer::in_the_pause)),
    [](const auto &info) { return std::string(info.param.name); });

// The quiet time before the NAK of a stopped frame, from the arrival of the
// last byte to the start of the NAK, at several rates. The line is quiet
// from the last byte's stop bit on; a byte that starts within eight
// character times is seen only once its own stop bit is in, so the NAK
// starts nine character times after the last byte came in, never earlier.
class QuietTime : public ::testing::TestWithParam<int> {};

TEST_P(QuietTime, NakStartsOnceTheLineWasQuietForEightCharacters)
{
    const std::uint8_t brr = static_cast<std::uint8_t>(GetParam());
    target_board t;
    t.start_firmware(brr);
    const double baud = host_baud(t, brr);
    const board::States ch = t.board.sci1().char_time();
    ASSERT_EQ(ch, 320u * (brr + 1u));
    const recovery_case c{"", frame('w', 0x000800, plain), 4 + 100, none, 0, NAK, answer::after_quiet, 0, 0};
    board::States last = 0;
    send_frame(t, c, baud, last);
    ASSERT_EQ(t.receive(1, 1000 * ch + 50'000'000), std::vector<std::uint8_t>{NAK});
    const board::States quiet = t.to_host_at[0] - ch - arrivals(t).back();
    std::printf("figure: BRR1 %u (%.0f baud): NAK starts %llu states = %.3f character times after the "
                "last byte came in\n",
                brr, t.board.sci1().baud(), static_cast<unsigned long long>(quiet), double(quiet) / ch);
    EXPECT_GE(quiet, 9 * ch);
    EXPECT_LT(quiet, 9 * ch + 200);
}

INSTANTIATE_TEST_SUITE_P(Brr1, QuietTime, ::testing::Values(0, 12, 51, 255));

} // namespace
