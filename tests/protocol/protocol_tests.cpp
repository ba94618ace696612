// tarn against the scripted peer: frames, rates, messages and exit statuses
// of the boot phase and the command phase, failures and time limits.
//   protocol_tests --tarn PATH --peer PATH --work DIR [--wine-env SCRIPT]
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "files.h"
#include "harness.h"
#include "tarn_text.h"
#include "serial_limits.h"
#include "target_payload.h"

namespace {

const std::string ruler = support::ruler;
const std::string timeout_text = SERIAL_TIMEOUT_TEXT;

// The i >> 8 term keeps the two halves of a block apart: 7 * 256 is a multiple of 256, so without
// it byte 256 would repeat byte 0. The factor 13 is odd, so seeds 0 to 255 all give different
// blocks, and a block written to the wrong address shows up.
std::vector<unsigned char> pattern(size_t n, unsigned seed)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return bytes;
}

// Blocks b (whole, patterned) as an image.
image_parts blocks(std::initializer_list<int> list)
{
    image_parts parts;
    // The key is the byte address in the flash, not the block number: block 3 is stored at 1536.
    for (int b : list)
        parts[static_cast<unsigned>(b) * 512] = pattern(512, static_cast<unsigned>(b));
    return parts;
}

std::string boot_line() { return support::boot_text(write_program.length); }

// The same count is passed as done and total, so this is the finished bar, whatever the number of
// blocks.
std::string bar(int used) { return ruler + support::bar(used, used); }

std::string write_part(const std::string &name, int used) { return support::write_ok_text(name, used); }

std::vector<int> host_bytes(const run_outcome &r)
{
    std::vector<int> out;
    for (const line_byte &b : r.log)
        if (b.from_host)
            out.push_back(b.value);
    return out;
}

// The host's bytes of the command phase: after the sync zeros, 0x55, the
// two length bytes, the write-program, and the firmware with its length.
std::vector<int> command_bytes(const run_outcome &r)
{
    // The first 0x55 is the request because only zeros go out before it; later ones may be program
    // or firmware data.
    std::vector<int> bytes = host_bytes(r);
    auto request = std::find(bytes.begin(), bytes.end(), 0x55);
    size_t skip = static_cast<size_t>(request - bytes.begin()) + 1 + 2 +
                  static_cast<size_t>(write_program.length) + 2 + static_cast<size_t>(writer_firmware.length);
    // A run that ended before the firmware was out gives an empty list, the same as one that sent
    // no command. Callers that expect no commands therefore check the error text and the status as
    // well.
    if (request == bytes.end() || skip > bytes.size())
        return {};
    return std::vector<int>(bytes.begin() + static_cast<long>(skip), bytes.end());
}

void expect_memory(const run_outcome &r, const image_parts &parts)
{
    // 0x20000 bytes are 256 blocks of 512. The assertion protects the reads below, but it leaves
    // only this helper: the calling test goes on. Blocks that are not in parts are not compared.
    ASSERT_EQ(r.memory.size(), 0x20000u);
    for (const auto &[at, bytes] : parts)
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), r.memory.begin() + at)) << "block at " << at;
}

std::string hex32(const std::vector<unsigned char> &bytes) { return support::hex32(bytes.data()); }

// ---- successful runs, whole standard error text ----

struct success_case {
    const char *label;
    std::vector<std::string> args;
    // Block numbers, in the order in which tarn must send them: the expected frames are built by
    // walking this list.
    std::vector<int> used;
};

// GoogleTest picks this up for its parameter output, which would otherwise be a dump of the
// struct's bytes.
void PrintTo(const success_case &c, std::ostream *os) { *os << c.label; }

class SuccessfulRun : public testing::TestWithParam<success_case> {};

TEST_P(SuccessfulRun, PrintsExactlyTheProgressTextAndWritesEveryBlock)
{
    const success_case &c = GetParam();
    image_parts parts;
    for (int b : c.used)
        parts[static_cast<unsigned>(b) * 512] = pattern(512, static_cast<unsigned>(b));
    // A letter counts wherever it stands in an argument, so "/e" and the group "-ev" both set
    // erase. This works because args holds switches only; a file name with an e or a v in it would
    // be misread.
    bool erase = false, verify = false;
    for (const std::string &a : c.args) {
        erase |= a.find('e') != std::string::npos;
        verify |= a.find('v') != std::string::npos;
    }
    run_outcome r = run_case(parts, {}, c.args);
    std::string expected = boot_line();
    if (erase)
        expected += "erase check: ok\n";
    // The count is that of the used blocks, not of the span they cover: 1, 128 and 255 make three
    // steps of the bar.
    expected += write_part("prog.mot", static_cast<int>(c.used.size()));
    if (verify)
        expected += "verifying\n" + bar(static_cast<int>(c.used.size())) + "\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, 0);
    expect_memory(r, parts);

    // Command frames: "e" once first, then "w" per block, then "r" per block.
    std::vector<int> expect_cmds;
    if (erase)
        expect_cmds.push_back('e');
    // All writes come before the first read. A read frame is the four command bytes alone, since
    // its data comes from the chip and is not in the host's bytes.
    for (int pass = 0; pass < (verify ? 2 : 1); ++pass)
        for (int b : c.used) {
            // The three bytes after the letter are the address b * 512, high byte first. Block 128
            // is 0x010000 and gives 1, 0, 0; block 255 is 0x01FE00 and gives 1, 0xFE, 0. The low
            // byte is zero for every whole block.
            expect_cmds.insert(expect_cmds.end(), {pass ? 'r' : 'w', b >> 7, (b * 2) & 0xFF, 0});
            if (!pass)
                for (unsigned char d : parts[static_cast<unsigned>(b) * 512])
                    expect_cmds.push_back(d);
        }
    EXPECT_EQ(command_bytes(r), expect_cmds);
}

// Block 128 is the first whose address needs the top byte, and 255 is the last of the flash. With
// no block at all, even /v must send no command, yet both progress texts still appear.
INSTANTIATE_TEST_SUITE_P(
    Runs, SuccessfulRun,
    testing::Values(success_case{"three_blocks_1_128_255", {}, {1, 128, 255}},
                    success_case{"erase_and_verify", {"/e", "/v"}, {0, 1, 2, 3, 4}},
                    success_case{"combined_group", {"-ev"}, {1, 128, 255}},
                    success_case{"one_block", {"/v"}, {7}},
                    success_case{"no_block", {"/v"}, {}}),
    [](const testing::TestParamInfo<success_case> &info) { return std::string(info.param.label); });

// 256 blocks of 512 bytes are 131072 bytes, the 128.0 KB of the text. Here the bar is spelled out
// as 50 marks, so the test does not lean on the helper that draws it elsewhere.
TEST(Progress, WholeFlashShows128KBAndAFullBar)
{
    image_parts parts;
    for (int b = 0; b < 256; ++b)
        parts[static_cast<unsigned>(b) * 512] = pattern(512, static_cast<unsigned>(b));
    run_outcome r = run_case(parts, {}, {"/v"});
    EXPECT_EQ(r.err, boot_line() + "writing 'prog.mot'\n" + ruler + std::string(50, '#') +
                         "\n128.0 KB written\nverifying\n" + ruler + std::string(50, '#') + "\n");
    EXPECT_EQ(r.status, 0);
    expect_memory(r, parts);
}

TEST(Progress, BarOfThreeBlocksGrows16_17_17)
{
    // A NAK at the n-th block shows the bar as the blocks before it left it.
    image_parts parts = blocks({2, 9, 40});
    const int nak_at[] = {2, 9, 40};
    // 50 marks over three blocks, rounded down: 50 / 3 gives 16, 100 / 3 gives 33, and the third
    // block fills up to 50. The steps are thus 16, 17 and 17.
    const int shown[] = {0, 16, 33};
    for (int i = 0; i < 3; ++i) {
        run_outcome r = run_case(parts, {"--nak-block", std::to_string(nak_at[i])}, {});
        // Addr is the decimal byte address, Rec the position among the blocks sent, counted from
        // 0: block 40 is reported as 20480 and record 2. The bar line is ended before the message.
        EXPECT_EQ(r.err, boot_line() + "writing 'prog.mot'\n" + ruler + std::string(static_cast<size_t>(shown[i]), '#') +
                             "\nwrite failed\nAddr: " + std::to_string(nak_at[i] * 512) + ", Rec: " +
                             std::to_string(i) + "\n" + hex32(parts[static_cast<unsigned>(nak_at[i]) * 512]) + "\n");
        EXPECT_EQ(r.status, 1);
    }
    run_outcome r = run_case(parts, {}, {});
    EXPECT_EQ(r.err, boot_line() + "writing 'prog.mot'\n" + ruler + std::string(50, '#') + "\n1.5 KB written\n");
}

// ---- the line: rates, lengths, flushing ----

TEST(Line, BootAtOldRateFirmwareAndCommandsAtNewRate)
{
    run_outcome r = run_case(blocks({1}), {}, {"/e", "/v"});
    // Without a finished run the log would be too short for the positions worked out below, so the
    // test stops here.
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> sent;
    std::vector<int> rates;
    for (const line_byte &b : r.log)
        if (b.from_host) {
            sent.push_back(b.value);
            rates.push_back(b.rate);
        }
    auto request = std::find(sent.begin(), sent.end(), 0x55);
    ASSERT_NE(request, sent.end());
    // Index of the request, and so also the number of sync zeros before it. Every later position
    // is counted from here.
    const size_t req = static_cast<size_t>(request - sent.begin());
    ASSERT_GT(req, 0u);
    EXPECT_EQ(req % 64, 0u) << "sync zeros go out in blocks of 64";
    for (size_t i = 0; i < req; ++i)
        ASSERT_EQ(sent[i], 0x00);
    const size_t l1 = static_cast<size_t>(write_program.length), l2 = static_cast<size_t>(writer_firmware.length);
    // Guards the indexing below: request and length make 3 bytes, then come the write-program, 2
    // more length bytes and the firmware.
    ASSERT_GE(sent.size(), req + 3 + l1 + 2 + l2);
    // Lengths go high byte first: 534 would be sent as 0x02, 0x16.
    EXPECT_EQ(sent[req + 1], static_cast<int>((l1 >> 8) & 0xFF));
    EXPECT_EQ(sent[req + 2], static_cast<int>(l1 & 0xFF));
    for (size_t k = 0; k < l1; ++k)
        ASSERT_EQ(sent[req + 3 + k], write_program.bytes[k]) << k;
    // The first byte at the new rate is the high byte of the firmware length, not the firmware
    // itself. The two rate loops meet at this index, so each host byte is checked against exactly
    // one rate.
    const size_t fw = req + 3 + l1;
    EXPECT_EQ(sent[fw], static_cast<int>((l2 >> 8) & 0xFF));
    EXPECT_EQ(sent[fw + 1], static_cast<int>(l2 & 0xFF));
    for (size_t k = 0; k < l2; ++k)
        ASSERT_EQ(sent[fw + 2 + k], writer_firmware.bytes[k]) << k;
    for (size_t i = 0; i < fw; ++i)
        ASSERT_EQ(rates[i], 9600) << "byte " << i << " of the boot phase";
    for (size_t i = fw; i < sent.size(); ++i)
        ASSERT_EQ(rates[i], 38400) << "byte " << i << " after the switch";
    // The chip's side: sync answer, answer, echoes and erase-end at 9600.
    int answers_at_boot_rate = 0;
    for (const line_byte &b : r.log)
        if (!b.from_host && b.rate == 9600)
            ++answers_at_boot_rate;
    // The 2 stands for the echoes of the length bytes and l1 for those of the write-program. An
    // exact count also catches an answer of the command phase that comes at the old rate.
    EXPECT_EQ(answers_at_boot_rate, static_cast<int>(1 + 1 + 2 + l1 + 1));
}

TEST(Line, BytesReceivedAtTheOldRateAreDiscardedAtTheSwitch)
{
    // Four NAKs right behind the erase-end byte would fail the first write.
    run_outcome r = run_case(blocks({0, 5}), {"--stray", "4"}, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, boot_line() + write_part("prog.mot", 2));
}

// Slowing the peer to the line's speed makes answers arrive in pieces, so reads that count on
// whole blocks would show here.
TEST(Line, PacedAtTheLineRateStillExact)
{
    run_outcome r = run_case(blocks({3, 4}), {"--pace"}, {"/v"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, boot_line() + write_part("prog.mot", 2) + "verifying\n" + bar(2) + "\n");
}

// ---- boot phase ----

struct boot_case {
    const char *label;
    std::vector<std::string> peer;
    int status;
    // Two first characters are markers, not text: "+" puts the rest in front of the normal success
    // text, "=" puts it behind the boot line.
    std::string err;   // "" = the normal success text; otherwise the whole text
};

void PrintTo(const boot_case &c, std::ostream *os) { *os << c.label; }

class BootPhase : public testing::TestWithParam<boot_case> {};

TEST_P(BootPhase, EndsAsExpected)
{
    const boot_case &c = GetParam();
    run_outcome r = run_case(blocks({1}), c.peer, {});
    std::string expected = c.err.empty() ? boot_line() + write_part("prog.mot", 1) : c.err;
    // For example "+tarn: sync error\n" becomes that line followed by the full success text: the
    // error is reported and the run still succeeds.
    if (expected.rfind("+", 0) == 0)
        expected = expected.substr(1) + boot_line() + write_part("prog.mot", 1);
    // Dropping the newline lets " failed" continue on the boot line itself, as it was still open
    // when the erase-end byte came.
    if (expected.rfind("=", 0) == 0)   // the boot line without its end, then the text
        expected = boot_line().substr(0, boot_line().size() - 1) + expected.substr(1);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, c.status);
}

// A wrong first sync byte and wrong echoes must not stop the run: echoes are waited for, but their
// values do not decide anything. A wrong answer to the request or a wrong erase-end byte is fatal.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootPhase,
    testing::Values(
        boot_case{"first_answer_not_zero", {"--sync-byte", "0x01"}, 0, "+tarn: sync error\n"},
        boot_case{"zeros_before_answer", {"--zeros", "5"}, 0, ""},
        boot_case{"answer_0x55", {"--answer", "0x55"}, 1, " sync error, abort\n"},
        boot_case{"answer_0xFF", {"--answer", "0xFF"}, 1, " sync error, abort\n"},
        boot_case{"wrong_echoes", {"--echo-xor", "0xFF"}, 0, ""},
        boot_case{"erase_end_0x00", {"--erase-byte", "0x00"}, 1, "= failed\a!\n"},
        boot_case{"erase_end_0x55", {"--erase-byte", "0x55"}, 1, "= failed\a!\n"}),
    [](const testing::TestParamInfo<boot_case> &info) { return std::string(info.param.label); });

// 2200 ms is past the one-second threshold for the notice and short of the five seconds for giving
// up, so the notice is printed and the run then goes on as usual.
TEST(BootSync, LateAnswerGivesTheNoticeOnce)
{
    run_outcome r = run_case(blocks({1}), {"--sync-delay", "2200"}, {});
    EXPECT_EQ(r.err, "tarn: synchronizing.....\n" + boot_line() + write_part("prog.mot", 1));
    EXPECT_EQ(r.status, 0);
}

TEST(BootSync, NoAnswerGivesUpAfterFiveSeconds)
{
    run_outcome r = run_case(blocks({1}), {"--silent-at", "sync"}, {});
    EXPECT_EQ(r.err, "tarn: synchronizing.....\n  no response from cpu board\n");
    EXPECT_EQ(r.status, 1);
    // The lower bound proves that tarn did not give up early; the upper one leaves three seconds
    // for starting and ending the processes.
    EXPECT_GT(r.seconds, 5.0);
    EXPECT_LT(r.seconds, 8.0);
}

// ---- command phase ----

TEST(EraseCheck, AnyAnswerButAckEndsTheRunBeforeWriting)
{
    for (const char *answer : {"0x15", "0x00", "0xFF"}) {
        run_outcome r = run_case(blocks({1}), {"--erase-answer", answer}, {"/e"});
        EXPECT_EQ(r.err, boot_line() + "erase check: ng\n") << answer;
        EXPECT_EQ(r.status, 1);
        // The list holds only the erase command, so the check has to be answered before the first
        // write frame leaves.
        EXPECT_EQ(command_bytes(r), std::vector<int>{'e'}) << "nothing written after ng";
    }
}

// Of four blocks two are done, which gives 25 of 50 marks. Block 3 is at 3 * 512 = 1536 and is the
// third one sent, hence record 2.
TEST(Write, NakReportsAddressRecordAndFirstBytes)
{
    image_parts parts = blocks({1, 2, 3, 4});
    run_outcome r = run_case(parts, {"--nak-block", "3"}, {"/v"});
    EXPECT_EQ(r.err, boot_line() + "writing 'prog.mot'\n" + ruler + std::string(25, '#') +
                         "\nwrite failed\nAddr: 1536, Rec: 2\n" + hex32(parts[1536]) + "\n");
    EXPECT_EQ(r.status, 1);
    std::vector<int> cmds = command_bytes(r);
    // A write frame is 4 command bytes and 512 data bytes. The refused block counts as well, since
    // its data is out before the answer comes; neither block 4 nor a read follows.
    EXPECT_EQ(cmds.size(), 3u * 516) << "nothing sent after the NAK";
}

TEST(Write, NakAtTheFirstBlockReportsRecordZero)
{
    image_parts parts = blocks({0});
    run_outcome r = run_case(parts, {"--nak-block", "0"}, {});
    EXPECT_EQ(r.err, boot_line() + "writing 'prog.mot'\n" + ruler + "\nwrite failed\nAddr: 0, Rec: 0\n" +
                         hex32(parts[0]) + "\n");
    EXPECT_EQ(r.status, 1);
}

// 0x205 is byte 5 of block 1, which starts at 0x200. The first block read already differs, so the
// bar stays empty, and the address is shown with six hex digits.
TEST(Verify, DifferenceReportsItsAddressAndFailsTheRun)
{
    run_outcome r = run_case(blocks({1, 2}), {"--bad-read", "0x205"}, {"/v"});
    EXPECT_EQ(r.err, boot_line() + write_part("prog.mot", 2) + "verifying\n" + ruler +
                         "\nAddr: 000205 invalid\n  failed\n");
    EXPECT_EQ(r.status, 1);
    std::vector<int> cmds = command_bytes(r);
    // Two full write frames and one read frame of four bytes: verifying stops at the first block
    // that differs.
    ASSERT_EQ(cmds.size(), 2u * 516 + 4);
    EXPECT_EQ(std::vector<int>(cmds.begin() + 2 * 516, cmds.end()), (std::vector<int>{'r', 0, 2, 0}))
        << "block 2 is not read";
}

TEST(Names, ShownAfterTheLastBackslashOnly)
{
    struct name_case {
        std::string arg, shown;
    };
    // A forward slash does not shorten the name, on either build. A name that ends in a backslash
    // leaves nothing to show between the quotes.
    for (const name_case &c : {name_case{"work\\sub\\prog.mot", "prog.mot"}, name_case{"work/prog.mot", "work/prog.mot"},
                               name_case{"ends\\", ""}}) {
        run_folder folder;
        if (under_wine()) {
            // Wine takes the backslash as a separator; "ends\" names no file.
            if (c.shown.empty())
                continue;
            mkdir((folder.path() + "/work").c_str(), 0755);
            mkdir((folder.path() + "/work/sub").c_str(), 0755);
            std::string unix_name = c.arg;
            // The file is created through the Unix path, while tarn still gets the argument with
            // its backslashes, which is what the test is about.
            std::replace(unix_name.begin(), unix_name.end(), '\\', '/');
            folder.write_file(unix_name, srec_text(blocks({1})));
        } else {
            // Only a forward slash needs a folder here; the name with two backslashes is one plain
            // file in the run folder.
            if (c.arg.find('/') != std::string::npos)
                mkdir((folder.path() + "/work").c_str(), 0755);
            folder.write_file(c.arg, srec_text(blocks({1})));   // backslashes are name characters here
        }
        folder.start_peer({});
        run_outcome r = folder.run_tarn({c.arg});
        folder.stop_peer(r);
        EXPECT_EQ(r.err, boot_line() + write_part(c.shown, 1)) << c.arg;
        EXPECT_EQ(r.status, 0);
    }
}

// ---- a target that stops answering, or disappears ----

struct silence_case {
    const char *label;
    std::vector<std::string> peer;
    std::vector<std::string> args;
    std::string err_end;      // how the standard error text must end
    // Zero for the hangup cases: there is nothing to wait for, so only the three seconds of slack
    // in the test remain.
    double limit_s;           // the time limit that applies
};

void PrintTo(const silence_case &c, std::ostream *os) { *os << c.label; }

class Silence : public testing::TestWithParam<silence_case> {};

TEST_P(Silence, EndsWithAMessageAndStatusOneWithinTheLimit)
{
    const silence_case &c = GetParam();
    run_outcome r = run_case(blocks({1, 2}), c.peer, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    // The commands may be on their way before the line is gone: then the
    // wait for the answer, not the write, meets the hangup.
    std::string end = c.err_end;
    // "serial r/w error" is a marker in the table for "either message will do", not a text tarn is
    // expected to print. It is replaced by the read message if the output ends so (15 characters
    // with the newline), otherwise by the write message.
    if (end == "serial r/w error\n" && r.err.size() >= 15 && r.err.substr(r.err.size() - 15) == "serial r error\n")
        end = "serial r error\n";
    else if (end == "serial r/w error\n")
        end = "serial w error\n";
    double limit_s = c.limit_s;
    // Wine reports a pty whose other side has gone as an empty read, not as
    // a failure: there the time limit ends the run.
    if (under_wine() && end != timeout_text && end.compare(0, 7, "serial ") == 0 &&
        r.err.size() >= timeout_text.size() &&
        r.err.substr(r.err.size() - timeout_text.size()) == timeout_text) {
        // The time limit has to change along with the text: the table gives 0 for a hangup, and a
        // wait that runs into its limit would fail the duration check.
        end = timeout_text;
        limit_s = reply_limit_ms / 1000.0;
    }
    // Without this the subtraction in the next line would wrap around for a short output, and
    // substr would throw.
    ASSERT_GE(r.err.size(), end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
    EXPECT_LT(r.seconds, limit_s + 3.0);
    // Tests the table's text, not the adjusted one, so a hangup that ends as a timeout under Wine
    // has no lower bound. For real silence the limit must be used up, less 0.1 s for rounding.
    if (c.err_end == timeout_text) {
        EXPECT_GE(r.seconds, c.limit_s - 0.1);
    }
}

// The waits for the end of an erase and for the erase check have the longer-named limit of their
// own, erase_limit_ms; every other silent wait here is held to reply_limit_ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, Silence,
    testing::Values(
        silence_case{"no_answer_to_request", {"--silent-at", "answer"}, {}, timeout_text, reply_limit_ms / 1000.0},
        silence_case{"no_echo", {"--silent-at", "echo"}, {}, timeout_text, reply_limit_ms / 1000.0},
        silence_case{"no_erase_end", {"--silent-at", "erase"}, {}, timeout_text, erase_limit_ms / 1000.0},
        silence_case{"no_erase_check_answer", {"--silent-at", "eack"}, {"/e"}, timeout_text, erase_limit_ms / 1000.0},
        silence_case{"no_write_ack", {"--silent-at", "ack:2"}, {}, timeout_text, reply_limit_ms / 1000.0},
        silence_case{"read_stops_mid_block", {"--silent-at", "read:2"}, {"/v"}, timeout_text, reply_limit_ms / 1000.0},
        silence_case{"gone_during_echoes", {"--hangup-at", "echo"}, {}, "serial r error\n", 0},
        silence_case{"gone_before_ack", {"--hangup-at", "ack:1"}, {}, "serial r error\n", 0},
        silence_case{"gone_mid_read", {"--hangup-at", "read:1"}, {"/v"}, "serial r error\n", 0},
        silence_case{"gone_before_commands", {"--hangup-at", "fw"}, {}, "serial r/w error\n", 0}),
    [](const testing::TestParamInfo<silence_case> &info) { return std::string(info.param.label); });

// ---- long lines ----

// Records of the longest kind (252 data bytes, 514 characters) with CR LF,
// behind a header line longer than any record: every byte reaches the
// flash and the verify passes, on both builds.
TEST(LongRecords, EveryByteOfALongLineIsWrittenAndVerified)
{
    image_parts parts = blocks({0, 1, 2, 3});
    // The four blocks follow each other from address 0, so they can be joined and an index into
    // data is also the flash address.
    std::vector<unsigned char> data;
    for (const auto &part : parts)
        data.insert(data.end(), part.second.begin(), part.second.end());
    std::string text = "S0" + std::string(3000, 'F') + "\r\n";
    // 2048 bytes make eight records of 252 and a last one of 32. As 252 does not divide 512,
    // records run across block borders and have to be put together again.
    for (size_t at = 0; at < data.size(); at += 252) {
        const size_t n = std::min<size_t>(252, data.size() - at);
        char head[16];
        // The count covers two address bytes, the data and the checksum: 252 + 3 = 255, the most
        // that one byte can hold.
        std::snprintf(head, sizeof head, "S1%02X%04X", static_cast<unsigned>(n + 3), static_cast<unsigned>(at));
        unsigned sum = static_cast<unsigned>(n + 3) + static_cast<unsigned>(at >> 8) + static_cast<unsigned>(at & 0xFF);
        text += head;
        for (size_t i = 0; i < n; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", data[at + i]);
            text += pair;
            sum += data[at + i];
        }
        char tail[8];
        // The checksum is the complement of the low byte of the sum over count, address and data.
        // For the last record, count 0x23 and address 0x07E0 bring 0x10A to that sum before the
        // data.
        std::snprintf(tail, sizeof tail, "%02X\r\n", ~sum & 0xFF);
        text += tail;
    }
    run_folder folder;
    folder.write_file("long.mot", text);
    folder.start_peer({});
    run_outcome r = folder.run_tarn({"/v", "long.mot"});
    folder.stop_peer(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, boot_line() + write_part("long.mot", 4) + "verifying\n" + bar(4) + "\n");
    expect_memory(r, parts);
}

// ---- opening the port ----

TEST(Open, PortThatDoesNotExist)
{
    run_folder folder;
    // No peer is started: the run must fail at the open, before anything is sent.
    folder.use_port(under_wine() ? "COM99" : "no-such-port");
    folder.write_file("prog.mot", srec_text(blocks({1})));
    run_outcome r = folder.run_tarn({"prog.mot"});
    // The POSIX build names the port and the system's reason.
    EXPECT_EQ(r.err, under_wine() ? "comm open failed\n"
                                  : "comm open failed\ntarn: no-such-port: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Open, SecondTarnOnTheSamePortIsRefused)
{
    if (under_wine())
        GTEST_SKIP() << "Wine does not refuse a second open of a COM port";
    run_folder folder;
    folder.write_file("prog.mot", srec_text(blocks({1})));
    // The late sync answer keeps the first tarn busy with the port for 1.5 s, the time in which
    // the second one tries to open it.
    folder.start_peer({"--sync-delay", "1500"});
    int first = folder.spawn_tarn({"prog.mot"}, "first.err");
    // Its first sync byte: it has the port.
    ASSERT_TRUE(support::wait_for_text(folder.path() + "/peer.log", "< ", 10));
    run_outcome second = folder.run_tarn({"prog.mot"});
    // The refused attempt must not disturb the first run, which still has to end with status 0.
    int first_status = folder.wait_tarn(first, 30);
    EXPECT_EQ(second.err, "comm open failed\ntarn: " + folder.port() + ": in use by another program\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(first_status, 0) << folder.read_file("first.err");
    // Once the first has ended, the port opens again.
    folder.stop_peer(second);
    // The third run gets a fresh peer, so its success depends only on the port being free again.
    folder.start_peer({});
    run_outcome third = folder.run_tarn({"prog.mot"});
    EXPECT_EQ(third.status, 0) << third.err;
}

}  // namespace

int main(int argc, char **argv)
{
    // Takes GoogleTest's own flags out of argv first, so that the loop below finds only pairs of
    // option and value. Unknown pairs and a last option without a value are passed over.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--tarn") harness.tarn = argv[i + 1];
        else if (a == "--peer") harness.peer = argv[i + 1];
        else if (a == "--wine-env") harness.wine_env = argv[i + 1];
        else if (a == "--work") harness.work = argv[i + 1];
    }
    // Listing the tests needs no programs, so it works without the paths.
    if (!testing::GTEST_FLAG(list_tests) && (harness.tarn.empty() || harness.peer.empty() || harness.work.empty())) {
        std::fprintf(stderr, "usage: protocol_tests --tarn PATH --peer PATH --work DIR [--wine-env SCRIPT]\n");
        return 2;
    }
    // Has to come before the loop: realpath fails for a folder that does not exist. If the folder
    // is already there, the failed mkdir does not matter.
    mkdir(harness.work.c_str(), 0755);
    // The runs change into their own folders: make every path absolute.
    for (std::string *path : {&harness.tarn, &harness.peer, &harness.wine_env, &harness.work}) {
        // Only the Wine script can still be empty in a real run; it is optional.
        if (path->empty())
            continue;
        // With a null buffer realpath allocates the result, which is copied into the string and
        // then freed.
        char *full = realpath(path->c_str(), nullptr);
        if (!full) {
            std::fprintf(stderr, "protocol_tests: %s not found\n", path->c_str());
            return 2;
        }
        *path = full;
        std::free(full);
    }
    return RUN_ALL_TESTS();
}
