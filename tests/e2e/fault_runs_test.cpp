// Faults on the virtual board: each run must end with the right message and
// exit status within its time limits, and the board's flash must hold what
// was written up to the fault, nothing more and nothing else.
#include <gtest/gtest.h>

#include <thread>

#include "image.h"
#include "rig.h"

using namespace e2e;

namespace {

const char timeout_text[] = "serial r timeout: no answer from target\n";
const char no_response_text[] = "tarn: synchronizing.....\n  no response from cpu board\n";

// Wine needs a moment to start a program; it counts in the wall times.
double slack() { return Rig::wine() ? 3.0 : 0.0; }

// Data in blocks 0 to 15 (8 KiB), written as S2 records; `tweak` may set
// chosen bytes before the file is written.
Image blocks_image(Rig &rig, const std::string &name,
                   const std::vector<std::pair<std::uint32_t, std::uint8_t>> &tweak = {})
{
    Image img;
    auto d = random_bytes(16 * block_bytes, 30);
    for (auto &[a, v] : tweak) d[a] = v;
    for (std::size_t i = 0; i < d.size(); ++i) img.put(static_cast<std::uint32_t>(i), d[i]);
    write_file(rig.path(name), srec_lines(2, 0, d, 32));
    return img;
}

// A flash left by an earlier program, so that the boot program has to erase.
void old_flash(Rig &rig, const std::string &name)
{
    std::string f(flash_bytes, '\xff');
    for (int i = 0; i < 64; ++i) f[i] = static_cast<char>(i);
    write_file(rig.path(name), f);
}

std::string erased() { return std::string(flash_bytes, '\xff'); }

// The flash after an ascending write that stopped in the middle: image bytes
// up to some k, the cell at k at most partly programmed, erased after it.
::testing::AssertionResult stopped_write(const std::string &flash, const Image &img)
{
    std::string want = img.as_string();
    long k = first_difference(flash, want);
    if (k < 0) return ::testing::AssertionSuccess() << "complete";
    auto got = static_cast<std::uint8_t>(flash[k]), need = img.bytes[k];
    if ((got & need) != need)
        return ::testing::AssertionFailure() << "cell 0x" << std::hex << k << " holds 0x"
                                             << int(got) << ", more zero bits than 0x" << int(need);
    for (long i = k + 1; i < flash_bytes; ++i)
        if (static_cast<std::uint8_t>(flash[i]) != 0xFF)
            return ::testing::AssertionFailure() << "cell 0x" << std::hex << i
                                                 << " programmed after the stop at 0x" << k;
    return ::testing::AssertionSuccess();
}

TEST(Faults, NoAnswerInBootMode)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    ASSERT_TRUE(rig.start_board({"--fault", "boot-silent"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/ev", "prog.mot"}, 20);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(no_response_text));
    EXPECT_EQ(r.end.status, 1);
    EXPECT_GT(r.end.wall_s, 5.0);
    EXPECT_LT(r.end.wall_s, 8.0 + slack());
    EXPECT_EQ(first_difference(flash, erased()), -1);
}

TEST(Faults, EraseFails)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    old_flash(rig, "old.bin");
    ASSERT_TRUE(rig.start_board({"--flash-in", rig.path("old.bin"), "--fault", "erase-fail"}))
        << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/ev", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible("sending write-program..... erasing...  failed\a!\n"));
    EXPECT_EQ(r.end.status, 1);
    EXPECT_EQ(first_difference(flash, read_file(rig.path("old.bin"))), -1);   // nothing erased, nothing written
}

TEST(Faults, CellNeverPrograms)
{
    Rig rig;
    const std::uint32_t cell = 5 * block_bytes + 77;   // in block 5
    Image img = blocks_image(rig, "prog.mot", {{cell, 0x3C}});
    ASSERT_TRUE(rig.start_board({"--fault", "cell=" + std::to_string(cell) + ":never"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + write_failed_text("prog.mot", 16, 5, 5, img)));
    EXPECT_EQ(r.end.status, 1);
    // blocks 0 to 4 and block 5 up to the cell are written; the rest of the
    // block is not programmed after the failure, later blocks never sent
    std::string want = img.as_string();
    for (std::uint32_t a = cell; a < flash_bytes; ++a) want[a] = '\xff';
    long diff = first_difference(flash, want);
    EXPECT_EQ(diff, -1) << "first difference at 0x" << std::hex << diff;
}

// A cell that needs three pulses (1,698 states of P): the byte is done
// within the time the serial channel's two receive registers give, and the
// run succeeds.
TEST(Faults, CellNeedsThreePulses)
{
    Rig rig;
    const std::uint32_t cell = 2 * block_bytes + 3;
    Image img = blocks_image(rig, "prog.mot", {{cell, 0x00}});
    ASSERT_TRUE(rig.start_board({"--fault", "cell=" + std::to_string(cell) + ":pulses=3"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/ev", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + "erase check: ok\n" +
                                      write_ok_text("prog.mot", 16) + verify_ok_text(16)));
    EXPECT_EQ(r.end.status, 0);
    EXPECT_EQ(first_difference(flash, img.as_string()), -1);
}

// A cell that needs all six pulses programs, but takes about 15,700 states
// (1 ms at 16 MHz, nearly four characters at 38400 baud) while the host
// keeps sending without flow control: the receiver overruns, the firmware
// drains the frame and answers NAK. The cell itself holds its byte; nothing
// after it in the block is programmed.
TEST(Faults, CellNeedingSixPulsesOverrunsTheReceiver)
{
    Rig rig;
    const std::uint32_t cell = 2 * block_bytes + 3;
    Image img = blocks_image(rig, "prog.mot", {{cell, 0x00}});
    ASSERT_TRUE(rig.start_board({"--fault", "cell=" + std::to_string(cell) + ":pulses=6"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/ev", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + "erase check: ok\n" +
                                      write_failed_text("prog.mot", 16, 2, 2, img)));
    EXPECT_EQ(r.end.status, 1);
    std::string want = img.as_string();
    for (std::uint32_t a = cell + 1; a < flash_bytes; ++a) want[a] = '\xff';
    long diff = first_difference(flash, want);
    EXPECT_EQ(diff, -1) << "first difference at 0x" << std::hex << diff;
}

// A bit that stays 0 after the erase: 0x1234, bit 3 (block 9). The boot
// program only erases a flash that is not blank, so the board starts with an
// old program in it.
const std::uint32_t stuck_cell = 0x1234;
const char stuck_fault[] = "stuck=0x1234:3";

TEST(Faults, StuckBitFailsTheEraseCheck)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    old_flash(rig, "old.bin");
    ASSERT_TRUE(rig.start_board({"--flash-in", rig.path("old.bin"), "--fault", stuck_fault}))
        << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/ev", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + "erase check: ng\n"));
    EXPECT_EQ(r.end.status, 1);
    std::string want = erased();
    want[stuck_cell] = '\xf7';                           // erased, one bit stuck; nothing written
    EXPECT_EQ(first_difference(flash, want), -1);
}

TEST(Faults, StuckBitNeededByDataFailsTheWrite)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot", {{stuck_cell, 0x5A}});   // bit 3 set
    old_flash(rig, "old.bin");
    ASSERT_TRUE(rig.start_board({"--flash-in", rig.path("old.bin"), "--fault", stuck_fault}))
        << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + write_failed_text("prog.mot", 16, 9, 9, img)));
    EXPECT_EQ(r.end.status, 1);
    std::string want = img.as_string();
    for (std::uint32_t a = stuck_cell; a < flash_bytes; ++a) want[a] = '\xff';
    want[stuck_cell] = static_cast<char>(0x5A & 0xF7);   // programmed as far as it goes
    long diff = first_difference(flash, want);
    EXPECT_EQ(diff, -1) << "first difference at 0x" << std::hex << diff;
}

TEST(Faults, StuckBitUnderErasedDataIsCaughtByTheVerify)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot", {{stuck_cell, 0xFF}});   // skipped by the firmware
    old_flash(rig, "old.bin");
    ASSERT_TRUE(rig.start_board({"--flash-in", rig.path("old.bin"), "--fault", stuck_fault}))
        << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + write_ok_text("prog.mot", 16) +
                                      verify_failed_text(16, 9, stuck_cell)));
    EXPECT_EQ(r.end.status, 1);                          // a failed verify is a failure
    std::string want = img.as_string();
    want[stuck_cell] = '\xf7';
    EXPECT_EQ(first_difference(flash, want), -1);
}

// Power fails when the 5th command byte arrives: the writes of blocks 0 to 3
// were acknowledged, the 5th gets no answer and tarn's time limit ends it.
TEST(Faults, PowerLossAtTheFifthCommand)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    ASSERT_TRUE(rig.start_board({"--fault", "power-at-command=5"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + "writing 'prog.mot'\n" + ruler +
                                      bar(4, 16) + timeout_text));
    EXPECT_EQ(r.end.status, 1);
    EXPECT_LT(r.end.wall_s, 20.0 + slack());
    std::string want = img.as_string();
    for (std::uint32_t a = 4 * block_bytes; a < flash_bytes; ++a) want[a] = '\xff';
    long diff = first_difference(flash, want);
    EXPECT_EQ(diff, -1) << "first difference at 0x" << std::hex << diff;
}

// Power fails at a point in simulated time inside the write of the 16 blocks:
// the flash holds an ascending prefix of the image.
TEST(Faults, PowerLossInTheMiddleOfABlock)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    // In real time: the boot phase, the 100 ms pause and the firmware take
    // about 0.5 s, one block write 135 ms; 1.5 s after power-on lands in the
    // write of the 16 blocks, near block 7. (In fast mode the board jumps
    // over its idle time straight to the power failure, before any host has
    // come.)
    ASSERT_TRUE(rig.configure()) << rig.why();
    ASSERT_TRUE(rig.start_board({"--realtime", "--fault", "power-after=24000000"})) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    std::string head = boot_ok_text() + "writing 'prog.mot'\n" + ruler;
    EXPECT_EQ(visible(r.err.substr(0, head.size())), visible(head));
    EXPECT_EQ(r.err.find("KB written"), std::string::npos) << visible(r.err);
    ASSERT_GE(r.err.size(), sizeof timeout_text - 1);
    EXPECT_EQ(r.err.substr(r.err.size() - (sizeof timeout_text - 1)), timeout_text) << visible(r.err);
    EXPECT_EQ(r.end.status, 1);
    EXPECT_LT(r.end.wall_s, 20.0 + slack());
    EXPECT_TRUE(stopped_write(flash, img));
    EXPECT_TRUE(flash != img.as_string()) << "the whole image was written";
    EXPECT_TRUE(flash != erased()) << "nothing was written";
}

// A byte of a block's data lost on the line: the firmware waits for a
// 512th data byte that never comes (a lost byte leaves no error flag), tarn's
// wait for the answer runs out. The cells after the lost byte got the data
// one place early. Which block it hits depends on how many 64-byte sync
// blocks went out before the boot program answered; 1200 lies in the data
// of block 0 or 1.
TEST(Faults, DroppedDataByte)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    ASSERT_TRUE(rig.start_board({"--fault", "drop=1200"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "prog.mot"}, 40);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    std::string want = img.as_string();
    long j = first_difference(flash, want);
    ASSERT_GE(j, 0);
    long b = j / block_bytes, end = (b + 1) * block_bytes;
    ASSERT_LT(b, 2);
    EXPECT_EQ(visible(r.err), visible(boot_ok_text() + "writing 'prog.mot'\n" + ruler +
                                      bar(static_cast<int>(b), 16) + timeout_text));
    EXPECT_EQ(r.end.status, 1);
    for (long i = j; i < end - 1; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(flash[i]), img.bytes[i + 1]) << "at " << i;
    for (long i = end - 1; i < flash_bytes; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(flash[i]), 0xFF) << "at " << i;
}

// The firmware of an earlier run still serves commands at 38400 baud when a
// new tarn starts: its 0x00 sync bytes at 9600 arrive with framing errors,
// the firmware drops them without an answer, tarn gives up after 5 s, and
// the flash keeps what the earlier run wrote.
TEST(Faults, HostStartedWhileTheFirmwareRuns)
{
    Rig rig;
    Image img = blocks_image(rig, "prog.mot");
    ASSERT_TRUE(rig.start_board()) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun first = rig.run_tarn({"prog.mot"}, 40);
    ASSERT_EQ(first.end.status, 0) << visible(first.err);
    TarnRun second = rig.run_tarn({"/ev", "prog.mot"}, 20);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(visible(second.err), visible(no_response_text));
    EXPECT_EQ(second.end.status, 1);
    EXPECT_LT(second.end.wall_s, 8.0 + slack());
    EXPECT_EQ(first_difference(flash, img.as_string()), -1);
}

// A second tarn on the port while the first still holds it.
TEST(Faults, SecondTarnOnTheSamePort)
{
    if (Rig::wine()) GTEST_SKIP() << "Wine does not refuse a second open of a COM port";
    Rig rig;
    blocks_image(rig, "prog.mot");
    ASSERT_TRUE(rig.start_board({"--fault", "boot-silent"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    int first = rig.start_tarn({"prog.mot"}, "first");
    ASSERT_GT(first, 0);
    // the notice after a second of synchronising shows that it holds the port
    ASSERT_TRUE(wait_for_text(rig.path("first.err"), "synchronizing", 5, first));
    TarnRun second = rig.run_tarn({"prog.mot"}, 10);
    TarnRun r1 = rig.finish_tarn(first, "first", 20);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(second.err, "comm open failed\ntarn: " + rig.port_entry() + ": in use by another program\n");
    EXPECT_EQ(second.end.status, 1);
    EXPECT_LT(second.end.wall_s, 2.0);
    EXPECT_EQ(visible(r1.err), visible(no_response_text));
    EXPECT_EQ(r1.end.status, 1);
}

}  // namespace

namespace {

// Line noise: bits flip on the line in both directions at random. There is
// no checksum in the protocol, so what tarn can and must do is this:
// - a flipped data bit on the way to the board is programmed as sent and
//   acknowledged; the verify then stops at the first bad address, which lies
//   at or before the first cell where the flash differs from the image (a
//   flip in the read-back can stop it earlier, at a good cell);
// - a flipped stop bit is a framing error: the firmware drains the frame and
//   answers NAK, tarn prints the write failure with its own image's bytes;
// - a flipped answer byte is not ACK: the same write failure;
// - a frame that lost its step (a flipped command or start bit, a corrupted
//   upload) leaves tarn without an answer: its time limit ends the run.
// In every case status 1; status 0 only when the flash equals the image.
struct NoiseCase { int seed; };
void PrintTo(const NoiseCase &c, std::ostream *os) { *os << "seed " << c.seed; }

class LineNoise : public ::testing::TestWithParam<NoiseCase> {};

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_P(LineNoise, NeverReportsSuccessForAWrongFlash)
{
    Rig rig;
    Image img;
    auto d = random_bytes(flash_bytes, 40);
    for (std::size_t i = 0; i < d.size(); ++i) img.put(static_cast<std::uint32_t>(i), d[i]);
    write_file(rig.path("full.mot"), srec_lines(2, 0, d, 32));
    ASSERT_TRUE(rig.start_board({"--fault", "noise=3e-6", "--fault",
                                 "seed=" + std::to_string(GetParam().seed)}))
        << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r = rig.run_tarn({"/v", "full.mot"}, 120);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    ASSERT_FALSE(r.end.timed_out);
    long diff = first_difference(flash, img.as_string());
    std::string tail = r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    ::testing::Test::RecordProperty("outcome", visible(tail));
    if (r.end.status == 0) {
        EXPECT_EQ(diff, -1) << "success reported for a wrong flash";
        EXPECT_EQ(r.err, boot_ok_text() + write_ok_text("full.mot", 256) + verify_ok_text(256));
        return;
    }
    EXPECT_EQ(r.end.status, 1) << visible(tail);
    std::size_t at = r.err.rfind("\nAddr: ");
    if (ends_with(r.err, " invalid\n  failed\n")) {
        unsigned long bad = std::stoul(r.err.substr(at + 7, 6), nullptr, 16);
        if (diff >= 0) {
            EXPECT_LE(bad, static_cast<unsigned long>(diff)) << visible(tail);
        }
    } else if (r.err.find("\nwrite failed\nAddr: ") != std::string::npos) {
        std::size_t w = r.err.find("\nwrite failed\nAddr: ");
        unsigned long addr = std::stoul(r.err.substr(w + 20));
        std::size_t nl = r.err.find('\n', w + 20);
        ASSERT_NE(nl, std::string::npos);
        EXPECT_EQ(r.err.substr(nl + 1), hex_dump32(img, static_cast<int>(addr / block_bytes)) + "\n");
    } else {
        EXPECT_TRUE(ends_with(r.err, timeout_text) || ends_with(r.err, " failed\a!\n") ||
                    ends_with(r.err, " sync error, abort\n") ||
                    ends_with(r.err, "  no response from cpu board\n"))
            << visible(tail);
    }
}

INSTANTIATE_TEST_SUITE_P(E2E, LineNoise, ::testing::Values(NoiseCase{1}, NoiseCase{2}, NoiseCase{3}),
                         [](const ::testing::TestParamInfo<NoiseCase> &i) {
                             return "Seed" + std::to_string(i.param.seed);
                         });

}  // namespace
