// The writer firmware on the virtual board, driven through SCI1 as tarn
// drives it: erase check, block write and read, unknown bytes, the flash
// routines' register sequence and timing, and receive errors in a burst.
#include "target_board.h"
#include "target_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr board::States char_states = 4160; // 10 bits at 38462 baud, 16 MHz

std::vector<std::uint8_t> pattern(std::uint8_t seed)
{
    std::vector<std::uint8_t> d(512);
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return d;
}

std::vector<std::uint8_t> flash_block(target_board &t, std::uint32_t addr)
{
    const auto &cells = t.board.flash().cells();
    return std::vector<std::uint8_t>(cells.begin() + addr, cells.begin() + addr + 512);
}

std::size_t count_events(const std::vector<trace_event> &events, const std::string &part)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const trace_event &e) {
        return e.text.find(part) != std::string::npos;
    }));
}

// Time of the first trace event of `source` from `since` on whose text starts with `text`.
board::States event_time(const target_board &t, board::States since, const std::string &source,
                         const std::string &text)
{
    for (const auto &e : t.events_since(since, source))
        if (e.text.rfind(text, 0) == 0)
            return e.at;
    return board::never;
}

// Watchdog writes as the trace shows them, with the address in 24 bits
// whichever form the bus passed on (0x0FFFA8 and 0xFFFFA8 are one register).
std::string wdt_write(const trace_event &e)
{
    std::string text = e.text;
    const std::string short_form = "0x0fffa8";
    const std::size_t at = text.find(short_form);
    if (at != std::string::npos)
        text.replace(at, short_form.size(), "0xffffa8");
    return text;
}

board::BoardConfig with_never_cell(std::uint32_t addr)
{
    board::BoardConfig c;
    c.faults.cell_never.push_back(addr);
    return c;
}

void expect_flash_idle(target_board &t)
{
    EXPECT_EQ(t.board.flash().flmcr() & 0x45, 0) << "P, PV or VPPE left on";
    const auto flash = t.events("flash");
    std::string ebr1, ebr2;
    for (const auto &e : flash) {
        if (e.text.rfind("EBR1", 0) == 0)
            ebr1 = e.text;
        if (e.text.rfind("EBR2", 0) == 0)
            ebr2 = e.text;
    }
    EXPECT_EQ(ebr1, "EBR1 0x00");
    EXPECT_EQ(ebr2, "EBR2 0x00");
    const auto wdt = t.events("wdt");
    ASSERT_FALSE(wdt.empty());
    EXPECT_EQ(wdt_write(wdt.back()), "write 0xffffa8 0xa500");
}

// Longest time from the firmware's read of a data byte from RDR1 to its
// return to sci_get_byte for the next one: while it lasts, at most one more
// byte can arrive without an overrun.
board::States worst_handling(target_board &t)
{
    const auto &got = t.marks("received");
    const auto &asks = t.marks("sci_get_byte");
    board::States worst = 0;
    // Data bytes are reads 4 to 515 of the frame; bytes taken in while the
    // rest of a broken frame drains do not go through sci_get_byte.
    for (std::size_t i = 4; i + 1 < got.size() && i < 515; ++i) {
        auto next = std::upper_bound(asks.begin(), asks.end(), got[i]);
        if (next != asks.end() && *next < got[i + 1])
            worst = std::max(worst, *next - got[i]);
    }
    return worst;
}

// ---------------------------------------------------------------- erase check

struct erase_case {
    const char *name;
    std::int64_t programmed; // flash address that reads 0x00, or -1
    std::uint8_t answer;
};

class EraseCheck : public ::testing::TestWithParam<erase_case> {};

TEST_P(EraseCheck, AnswersAfterReadingAsFarAsNeeded)
{
    target_board t;
    t.start_firmware();
    if (GetParam().programmed >= 0)
        t.board.bus().poke(static_cast<std::uint32_t>(GetParam().programmed), 0x00);
    t.send({'e'});
    const auto answer = t.receive(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], GetParam().answer);
    const board::States asked = event_time(t, 0, "sci1", "rx 0x65");
    const board::States took = t.to_host_at[0] - asked;
    std::printf("figure: erase check (%s) answered %llu states after the command\n", GetParam().name,
                static_cast<unsigned long long>(took));
    if (GetParam().programmed == 0)
        EXPECT_LT(took, char_states * 3); // the rest of the flash is not read
    else
        EXPECT_GT(took, 131072u * 10); // every byte read
    t.run_for(2'000'000);
    EXPECT_EQ(t.to_host.size(), 1u) << "one answer byte only";
}

INSTANTIATE_TEST_SUITE_P(Flash, EraseCheck,
                         ::testing::Values(erase_case{"erased", -1, ACK},
                                           erase_case{"last byte programmed", 0x01FFFF, NAK},
                                           erase_case{"first byte programmed", 0x000000, NAK}),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// ---------------------------------------------------------------- commands

TEST(WriterFirmware, UnknownCommandBytesAreDropped)
{
    target_board t;
    t.start_firmware();
    t.send({'W', 0x00, 0x06, 0x15, 'E', 'e'});
    const auto answer = t.receive(2, 10'000'000);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], ACK);
}

TEST(WriterFirmware, BlockOfErasedBytesProgramsNothing)
{
    target_board t;
    t.start_firmware();
    t.send(frame('w', 0x000200, std::vector<std::uint8_t>(512, 0xFF)));
    const auto answer = t.receive(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], ACK);
    // Answered right after the 512th data byte.
    const auto rx = t.events("sci1");
    board::States last_rx = 0;
    for (const auto &e : rx)
        if (e.text.rfind("rx ", 0) == 0)
            last_rx = e.at;
    EXPECT_LT(t.to_host_at[0] - last_rx, char_states * 2);
    EXPECT_EQ(t.events("flash").size(), 0u);
    EXPECT_TRUE(t.board.flash().blank());
}

// Write then read the last block (address bytes 0x01 0xFE 0x00); bytes
// 0xFF in the data are skipped. The read gives exactly 512 bytes; the next
// command is served normally.
TEST(WriterFirmware, WritesAndReadsBackABlock)
{
    target_board t;
    t.start_firmware();
    std::vector<std::uint8_t> data = pattern(3);
    data[0] = 0xFF;
    data[511] = 0xFF;
    t.send(frame('w', 0x01FE00, data));
    auto answer = t.receive(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], ACK);
    EXPECT_EQ(flash_block(t, 0x01FE00), data);
    EXPECT_EQ(count_events(t.events("flash"), "latch"),
              static_cast<std::size_t>(std::count_if(data.begin(), data.end(), [](auto b) { return b != 0xFF; })));
    expect_flash_idle(t);

    t.to_host.clear();
    t.to_host_at.clear();
    t.send(frame('r', 0x01FE00));
    const auto back = t.receive(512);
    EXPECT_EQ(back, data);
    t.run_for(3'000'000);
    EXPECT_EQ(t.to_host.size(), 512u) << "nothing after the 512 bytes";
    t.send({'e'});
    answer = t.receive(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], NAK);
}

// ---------------------------------------------------------------- flash routines

// One programmed byte, register by register, with the lengths of the waits.
TEST(FlashRoutines, RegisterSequenceAndWaitsOfOneByte)
{
    target_board t;
    t.start_firmware();
    std::vector<std::uint8_t> data(512, 0xFF);
    data[5] = 0x5A;
    t.send(frame('w', 0x000400, data));
    ASSERT_EQ(t.receive(1), std::vector<std::uint8_t>{ACK});

    std::vector<std::string> seen;
    for (const auto &e : t.events("")) {
        if (e.source == "flash")
            seen.push_back("flash " + e.text);
        if (e.source == "wdt")
            seen.push_back("wdt " + wdt_write(e));
    }
    const std::vector<std::string> expected = {
        "flash FLMCR 0xc0",             // VPPE on
        "flash EBR1 0xff",
        "flash EBR2 0xff",
        "flash latch 0x000405 0x5a",    // the data write
        "wdt write 0xffffa8 0xa57f",    // watchdog on
        "flash FLMCR 0xc1",             // P on
        "flash FLMCR 0xc0",             // P off
        "flash pulse 0x000405 " + std::to_string(6 * 41 + (0)), // length checked below
        "wdt write 0xffffa8 0xa500",    // watchdog off
        "flash FLMCR 0xc4",             // PV on
        "flash FLMCR 0xc0",             // PV off, after the verify read
        "flash EBR1 0x00",
        "flash EBR2 0x00",
        "flash FLMCR 0x80",             // VPPE off
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (expected[i].rfind("flash pulse", 0) == 0)
            EXPECT_EQ(seen[i].rfind("flash pulse 0x000405 ", 0), 0u) << seen[i];
        else
            EXPECT_EQ(seen[i], expected[i]) << "event " << i;
    }

    // The waits in states, from the instructions the CPU began.
    ASSERT_EQ(t.marks("vppe_wait").size(), 16u);
    EXPECT_EQ(t.marks("vppe_waited").at(0) - t.marks("vppe_wait").at(0), 96u);
    ASSERT_EQ(t.marks("pulse_wait").size(), 41u);
    EXPECT_EQ(t.marks("pulse_end").at(0) - t.marks("pulse_wait").at(0), 246u);
    ASSERT_EQ(t.marks("verify_wait").size(), 13u);
    EXPECT_EQ(t.marks("verify_read").at(0) - t.marks("verify_wait").at(0), 78u);
    // The verify read follows the wait and comes before PV goes off.
    const board::States pv_on = event_time(t, 0, "flash", "FLMCR 0xc4");
    const board::States pv_off = event_time(t, pv_on + 1, "flash", "FLMCR 0xc0");
    EXPECT_GT(t.marks("verify_read").at(0), pv_on);
    EXPECT_LT(t.marks("verify_read").at(0), pv_off);
    EXPECT_EQ(t.board.flash().cells()[0x405], 0x5A);
    expect_flash_idle(t);
}

// A cell that never programs, with the data sent slowly enough that nothing
// is lost: six pulses of 41 ... 1,281 passes, NAK after the 512th byte, no
// further byte of the block programmed, and the next command served.
TEST(FlashRoutines, CellThatNeverProgramsGetsSixDoublingPulsesThenNak)
{
    const std::uint32_t block = 0x000600, bad = block + 16;
    target_board t(with_never_cell(bad));
    t.start_firmware();
    const std::vector<std::uint8_t> data(512, 0x00);
    t.send(frame('w', block));
    for (std::uint8_t b : data) {
        t.send({b});
        t.run_for(30000); // more than the longest byte needs
    }
    ASSERT_EQ(t.to_host, std::vector<std::uint8_t>{NAK});
    board::States last_rx = 0;
    for (const auto &e : t.events("sci1"))
        if (e.text.rfind("rx ", 0) == 0)
            last_rx = e.at;
    EXPECT_LT(t.to_host_at[0] - last_rx, char_states * 2) << "answer right after the 512th byte";

    // Pulses of the bad cell: passes from the wait loop, length from the trace.
    const auto &starts = t.marks("pulse_wait");
    const auto &ends = t.marks("pulse_end");
    const std::vector<std::size_t> passes = {41, 81, 161, 321, 641, 1281};
    ASSERT_EQ(ends.size(), 16 + passes.size()); // 16 good bytes, one pulse each
    std::vector<board::States> lengths;
    for (const auto &e : t.events("flash"))
        if (e.text.rfind("pulse 0x000610 ", 0) == 0)
            lengths.push_back(std::stoull(e.text.substr(15)));
    ASSERT_EQ(lengths.size(), passes.size());
    std::size_t start_index = 16 * 41;
    for (std::size_t k = 0; k < passes.size(); ++k) {
        const board::States loop = ends[16 + k] - starts[start_index];
        EXPECT_EQ(loop, 6 * passes[k]) << "pulse " << k + 1;
        // P is on for the loop plus the same few states of set-up each time.
        EXPECT_EQ(lengths[k] - loop, lengths[0] - 6 * passes[0]) << "pulse " << k + 1;
        start_index += passes[k];
    }
    EXPECT_LT(lengths[0] - 6 * passes[0], 20u);
    // Nothing after the failed cell was latched.
    EXPECT_EQ(count_events(t.events("flash"), "latch"), 17u);
    auto cells = flash_block(t, block);
    for (std::size_t i = 0; i < 512; ++i)
        EXPECT_EQ(cells[i], i < 16 ? 0x00 : 0xFF) << i;
    expect_flash_idle(t);

    t.to_host.clear();
    t.send(frame('r', block));
    EXPECT_EQ(t.receive(512), cells);
}

// ---------------------------------------------------------------- bursts

// Every cell needs one pulse: the 512 bytes come back to back and none is
// lost. The handling time of each byte is measured from the read of RDR1 to
// the firmware's return to waiting for the next one.
TEST(WriterFirmwareBurst, OnePulseCellsNeverOverrun)
{
    target_board t;
    t.start_firmware();
    const std::vector<std::uint8_t> data(512, 0x00);
    t.send(frame('w', 0x000000, data));
    ASSERT_EQ(t.receive(1), std::vector<std::uint8_t>{ACK});
    EXPECT_EQ(count_events(t.events("sci1"), "ORER"), 0u);
    EXPECT_EQ(flash_block(t, 0), data);

    ASSERT_EQ(t.marks("received").size(), 516u);
    const board::States worst = worst_handling(t);
    std::printf("figure: worst handling time of a one-pulse data byte: %llu states "
                "(character time %llu states)\n",
                static_cast<unsigned long long>(worst), static_cast<unsigned long long>(char_states));
    EXPECT_LT(worst, char_states);
}

// Cells that need n pulses each, for n = 1 ... 6, in a back-to-back burst:
// whatever is lost, the firmware answers once (ACK only when nothing was
// lost or failed) and serves the next command in step.
class BurstWithSlowCells : public ::testing::TestWithParam<int> {};

TEST_P(BurstWithSlowCells, AnswersOnceAndStaysInStep)
{
    const int pulses = GetParam();
    board::BoardConfig config;
    config.pulse_time = board::pulse_series_states(pulses);
    target_board t(config);
    t.start_firmware();
    const std::vector<std::uint8_t> data(512, 0x00);
    t.send(frame('w', 0x000800, data));
    const auto answer = t.receive(1, 100'000'000);
    ASSERT_EQ(answer.size(), 1u);
    const std::size_t overruns = count_events(t.events("sci1"), "ORER");
    std::printf("figure: %d-pulse cells: worst handling time of a data byte %llu states "
                "(%.2f character times)\n",
                pulses, static_cast<unsigned long long>(worst_handling(t)),
                double(worst_handling(t)) / char_states);
    if (overruns == 0) {
        EXPECT_EQ(answer[0], ACK);
        EXPECT_EQ(flash_block(t, 0x000800), data);
    } else {
        EXPECT_EQ(answer[0], NAK);
        // The NAK starts once the line has been quiet for 8 character
        // times: 9 after the last host byte came in (one more character
        // would have been on its way).
        board::States last_rx = 0;
        for (const auto &e : t.events("sci1"))
            if (e.text.rfind("rx ", 0) == 0)
                last_rx = e.at;
        const board::States nak_start = t.to_host_at[0] - char_states;
        EXPECT_GE(nak_start, last_rx + 9 * char_states);
        EXPECT_LT(nak_start, last_rx + 9 * char_states + char_states / 8);
        std::printf("figure: %d-pulse cells: %zu overruns, NAK starts %.3f character times after the last byte\n",
                    pulses, overruns, double(nak_start - last_rx) / char_states);
    }
    if (pulses == 1) {
        EXPECT_EQ(answer[0], ACK);
    }
    if (pulses == 6) {
        EXPECT_EQ(answer[0], NAK);
    }
    expect_flash_idle(t);
    // In step: a read of the block answers with exactly its 512 bytes.
    t.to_host.clear();
    t.send(frame('r', 0x000800));
    EXPECT_EQ(t.receive(512), flash_block(t, 0x000800));
    t.run_for(2'000'000);
    EXPECT_EQ(t.to_host.size(), 512u);
}

INSTANTIATE_TEST_SUITE_P(Pulses, BurstWithSlowCells, ::testing::Range(1, 7));

// A cell that never programs in the middle of a back-to-back burst: bytes
// are lost while it gets its six pulses; the rest of the block is taken in
// unprogrammed and NAK follows once the line is quiet.
TEST(WriterFirmwareBurst, NeverProgrammingCellGivesNakInStep)
{
    const std::uint32_t block = 0x000A00, bad = block + 100;
    target_board t(with_never_cell(bad));
    t.start_firmware();
    t.send(frame('w', block, std::vector<std::uint8_t>(512, 0x00)));
    ASSERT_EQ(t.receive(1, 100'000'000), std::vector<std::uint8_t>{NAK});
    EXPECT_GT(count_events(t.events("sci1"), "ORER"), 0u);
    EXPECT_EQ(count_events(t.events("flash"), "latch"), 101u);
    expect_flash_idle(t);
    t.to_host.clear();
    t.send({'e'});
    EXPECT_EQ(t.receive(1), std::vector<std::uint8_t>{NAK});
    t.send(frame('w', block + 512, pattern(9)));
    EXPECT_EQ(t.receive(1), std::vector<std::uint8_t>{ACK});
    EXPECT_EQ(flash_block(t, block + 512), pattern(9));
}

// A character at the wrong rate arrives with a framing error. Between
// commands it is cleared and the line drained without an answer; inside a
// write frame the firmware stops programming, takes in the rest of the
// frame and answers NAK once the line is quiet; either way the next command
// is served.
struct framing_case {
    const char *name;
    std::size_t bad_index; // position in the frame 'w' A2 A1 A0 data...; 0: before the frame
    std::size_t latched;   // bytes programmed before the error
};

class FramingError : public ::testing::TestWithParam<framing_case> {};

TEST_P(FramingError, IsClearedAndTheFramesStayInStep)
{
    const framing_case &c = GetParam();
    target_board t;
    t.start_firmware();
    if (c.bad_index == 0) {
        t.send({0x55}, 9600);
        t.run_for(4 * char_states + 10 * char_states); // its time on the line, then quiet
        t.send({'e'});
        EXPECT_EQ(t.receive(2, 10'000'000), std::vector<std::uint8_t>{ACK});
        EXPECT_EQ(count_events(t.events("sci1"), "FER"), 1u);
        return;
    }
    const auto f = frame('w', 0x000C00, std::vector<std::uint8_t>(512, 0x00));
    t.send(std::vector<std::uint8_t>(f.begin(), f.begin() + c.bad_index));
    t.send({f[c.bad_index]}, 9600);
    t.send(std::vector<std::uint8_t>(f.begin() + c.bad_index + 1, f.end()));
    ASSERT_EQ(t.receive(1, 50'000'000), std::vector<std::uint8_t>{NAK});
    EXPECT_EQ(count_events(t.events("sci1"), "FER"), 1u);
    EXPECT_EQ(count_events(t.events("flash"), "latch"), c.latched);
    t.to_host.clear();
    t.send(frame('r', 0x000C00));
    EXPECT_EQ(t.receive(512), flash_block(t, 0x000C00));
}

INSTANTIATE_TEST_SUITE_P(Where, FramingError,
                         ::testing::Values(framing_case{"between_commands", 0, 0},
                                           framing_case{"in_the_address", 2, 0},
                                           framing_case{"in_the_data", 204, 200},
                                           framing_case{"last_data_byte", 515, 511}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- figures

TEST(WriterFirmware, StackDepthAndSizes)
{
    target_board t(with_never_cell(0x000010));
    t.start_firmware();
    t.send({'e'});
    t.receive(1);
    t.send(frame('w', 0x000000, std::vector<std::uint8_t>(512, 0x00)));
    t.receive(1);
    t.send(frame('r', 0x000000));
    t.receive(512);
    ASSERT_EQ(t.to_host.size(), 514u);
    const std::uint32_t depth = firmware_stack_top - t.lowest_sp;
    std::printf("figure: writer firmware %d bytes (0xFFF300 to 0x%06X), stack depth %u bytes; "
                "write-program %d bytes\n",
                writer_firmware.length, load_address + writer_firmware.length - 1, depth,
                write_program.length);
    EXPECT_LE(depth, 28u);
    EXPECT_GT(depth, 0u);
    EXPECT_LE(load_address + writer_firmware.length, firmware_stack_top - depth);
}

} // namespace
