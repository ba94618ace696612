// tarn flashes the virtual board over a pseudo-terminal with the real
// write-program and writer firmware; afterwards the board's flash must hold
// exactly the image the S-record file describes, and tarn's console output
// must be the expected text byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "image.h"
#include "rig.h"

using namespace e2e;

namespace {

// A fixture file: its text, the image it describes (built here, not by
// tarn), and the file name as the command line gives it.
struct Fixture {
    std::string name;
    Image image;
    bool ok = true;
    std::string error;
};

using Maker = std::function<Fixture(Rig &)>;

struct FlashCase {
    const char *label;
    Maker make;
    std::vector<std::string> options;
    bool erase_check, verify;
};

// The hexadecimal digits of a record in lower case ("S" and type stay).
std::string lower_hex(std::string s)
{
    std::transform(s.begin() + 2, s.end(), s.begin() + 2, [](unsigned char c) { return std::tolower(c); });
    return s;
}

void put_all(Image &img, std::uint32_t address, const std::vector<std::uint8_t> &d)
{
    for (std::size_t i = 0; i < d.size(); ++i) img.put(address + static_cast<std::uint32_t>(i), d[i]);
}

Fixture write_fixture(Rig &rig, const std::string &name, const std::string &text, Image img)
{
    Fixture f;
    f.name = name;
    f.image = std::move(img);
    write_file(rig.path(name), text);
    return f;
}

// A few S1 records in blocks 0 and 3, with S0 header and S9 start record.
Fixture small_s1(Rig &rig)
{
    Image img;
    std::string t = srec_line(0, 0, {'s', 'm', 'a', 'l', 'l'});
    auto a = random_bytes(40, 1), b = random_bytes(20, 2);
    t += srec_lines(1, 0x0000, a, 16);
    t += srec_lines(1, 0x0600, b, 16);
    t += srec_line(9, 0x0000, {});
    put_all(img, 0x0000, a);
    put_all(img, 0x0600, b);
    return write_fixture(rig, "small.mot", t, img);
}

// Every byte of the 128 KiB flash, in S2 records of 32 bytes.
Fixture full_image(Rig &rig)
{
    Image img;
    auto d = random_bytes(flash_bytes, 3);
    std::string t = srec_line(0, 0, {'f', 'u', 'l', 'l'}) + srec_lines(2, 0, d, 32) +
                    srec_line(8, 0, {});
    put_all(img, 0, d);
    return write_fixture(rig, "full.mot", t, img);
}

// Written by srec_cat from binary data across the 64 KiB line: S0 header,
// S1 and S2 records, an S5 count and no start record.
Fixture by_srec_cat(Rig &rig)
{
    Fixture f;
    f.name = "srec_cat.srec";
    auto d = random_bytes(0x3000, 4);
    for (int i = 0x200; i < 0x400; ++i) d[i] = 0xFF;   // a block of 0xFF: still used
    write_file(rig.path("data.bin"), std::string(d.begin(), d.end()));
    Spawn s;
    s.argv = {tools().srec_cat, rig.path("data.bin"), "-binary", "-offset", "0xF000",
              "-o", rig.path(f.name)};
    s.stderr_file = rig.path("srec_cat.err");
    Finished e = run(s, 30);
    if (!e.exited || e.status != 0) {
        f.ok = false;
        f.error = "srec_cat: " + read_file(rig.path("srec_cat.err"));
        return f;
    }
    std::string text = read_file(rig.path(f.name));
    if (text.find("\nS5") == std::string::npos || text.find("S9") != std::string::npos ||
        text.find("S8") != std::string::npos) {
        f.ok = false;
        f.error = "srec_cat output is not the expected kind:\n" + text.substr(0, 400);
    }
    put_all(f.image, 0xF000, d);
    return f;
}

// The example H8/300H program as h8300-hms-objcopy -O srec writes it
// (CR LF line ends, the file name in S0); the image as srec_cat reads it.
Fixture example_program(Rig &rig)
{
    Fixture f;
    f.name = "hello.mot";
    std::string text = read_file(E2E_EXAMPLE_MOT);
    if (text.empty() || text.find("\r\n") == std::string::npos) {
        f.ok = false;
        f.error = "example " E2E_EXAMPLE_MOT " missing or without CR LF";
        return f;
    }
    write_file(rig.path(f.name), text);
    f.ok = image_by_srec_cat(tools().srec_cat, rig.path(f.name), f.image, f.error);
    return f;
}

// Only a header and a termination record.
Fixture no_data(Rig &rig)
{
    return write_fixture(rig, "empty.mot",
                         srec_line(0, 0, {'n', 'o', 'n', 'e'}) + srec_line(9, 0, {}), Image{});
}

Fixture empty_file(Rig &rig)
{
    return write_fixture(rig, "zero.mot", "", Image{});
}

// What the loader takes leniently, each line with the effect it must have.
Fixture lenient(Rig &rig)
{
    Image img;
    std::string t;
    t += srec_line(0, 0, {'l', 'e', 'n'});
    t += "# a comment line\n\n";
    auto a = random_bytes(8, 10);
    t += lower_hex(srec_line(1, 0x0100, a));                    // lower-case hex: loaded
    put_all(img, 0x0100, a);
    auto b = random_bytes(16, 11);
    std::string bad = srec_line(2, 0x010000, b);            // wrong checksum: loaded
    std::size_t cs = bad.size() - 3;
    bad.replace(cs, 2, bad.compare(cs, 2, "00") == 0 ? "01" : "00");
    t += bad;
    put_all(img, 0x010000, b);
    t += srec_line(2, 0x020000, random_bytes(16, 12));       // past the flash: dropped
    t += srec_line(2, 0xFFF300, random_bytes(16, 13));       // on-chip RAM: dropped
    t += srec_line(3, 0x80000000, random_bytes(16, 14));     // far above: dropped
    auto c = random_bytes(16, 15);
    t += srec_line(2, 0x01FFF8, c);                          // first 8 kept, 8 dropped
    put_all(img, 0x01FFF8, std::vector<std::uint8_t>(c.begin(), c.begin() + 8));
    std::string s1 = srec_line(1, 0x0200, random_bytes(8, 16));
    s1[0] = 's';                                             // lower-case s: skipped
    t += s1;
    t += " " + srec_line(1, 0x0300, random_bytes(8, 17));    // leading blank: skipped
    auto d = random_bytes(4, 18);
    t += srec_line(1, 0x0104, d);                            // the later line wins
    put_all(img, 0x0104, d);
    auto e = random_bytes(24, 19);
    t += srec_line(3, 0x00004000, e);                        // S3 in the flash
    put_all(img, 0x4000, e);
    t += srec_line(5, 0x0009, {});
    t += srec_line(7, 0x0, {});
    auto g = random_bytes(8, 20);
    std::string last = srec_line(1, 0x0800, g, "");          // no line end: still loaded
    t += last;
    put_all(img, 0x0800, g);
    return write_fixture(rig, "lenient.mot", t, img);
}

std::string expected_console(const Fixture &f, bool erase_check, bool verify)
{
    int used = f.image.used_blocks();
    std::string s = boot_ok_text();
    if (erase_check) s += "erase check: ok\n";
    s += write_ok_text(f.name, used);
    if (verify) s += verify_ok_text(used);
    return s;
}

void PrintTo(const FlashCase &c, std::ostream *os) { *os << c.label; }

class FlashRun : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashRun, FlashHoldsTheImageAndConsoleIsExact)
{
    const FlashCase &c = GetParam();
    Rig rig;
    ASSERT_FALSE(rig.dir().empty());
    Fixture f = c.make(rig);
    ASSERT_TRUE(f.ok) << f.error;
    ASSERT_TRUE(rig.start_board()) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();

    std::vector<std::string> args = c.options;
    args.push_back(f.name);
    TarnRun r = rig.run_tarn(args, 120);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();

    EXPECT_FALSE(r.end.timed_out) << visible(r.err);
    EXPECT_TRUE(r.end.exited);
    EXPECT_EQ(r.end.status, 0) << visible(r.err);
    EXPECT_EQ(visible(r.err), visible(expected_console(f, c.erase_check, c.verify)));
    EXPECT_EQ(r.out, "");
    long diff = first_difference(flash, f.image.as_string());
    EXPECT_EQ(diff, -1) << "first difference at 0x" << std::hex << diff;
}

const FlashCase cases[] = {
    {"SmallS1", small_s1, {}, false, false},
    {"Full128KiBWithEraseCheckAndVerify", full_image, {"/ev"}, true, true},
    {"WrittenBySrecCat", by_srec_cat, {"/v"}, false, true},
    {"ExampleProgramByObjcopy", example_program, {"-e", "-v"}, true, true},
    {"NoDataRecords", no_data, {"/ev"}, true, true},
    {"EmptyFile", empty_file, {"-v"}, false, true},
    {"LenientLoader", lenient, {"/v"}, false, true},
};

INSTANTIATE_TEST_SUITE_P(E2E, FlashRun, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<FlashCase> &i) { return i.param.label; });

}  // namespace

namespace {

// Two users one after the other on a board that resets when the line is
// closed: the second run finds the first program in the flash, the boot
// program erases it, and afterwards the flash holds the second image only.
TEST(Runs, SecondRunOnAResetBoardReplacesTheFirstImage)
{
    Rig rig;
    ASSERT_FALSE(rig.dir().empty());
    Image first, second;
    auto a = random_bytes(3 * block_bytes, 50), b = random_bytes(block_bytes, 51);
    for (std::size_t i = 0; i < a.size(); ++i) first.put(static_cast<std::uint32_t>(0x4000 + i), a[i]);
    for (std::size_t i = 0; i < b.size(); ++i) second.put(static_cast<std::uint32_t>(0x1000 + i), b[i]);
    write_file(rig.path("first.mot"), srec_lines(2, 0x4000, a, 32));
    write_file(rig.path("second.mot"), srec_lines(1, 0x1000, b, 16));
    ASSERT_TRUE(rig.start_board({"--reset-on-close"})) << rig.why();
    ASSERT_TRUE(rig.configure()) << rig.why();
    TarnRun r1 = rig.run_tarn({"/v", "first.mot"}, 60);
    TarnRun r2 = rig.run_tarn({"/ev", "second.mot"}, 60);
    std::string flash;
    ASSERT_TRUE(rig.stop_board(flash)) << rig.why();
    EXPECT_EQ(r1.end.status, 0) << visible(r1.err);
    EXPECT_EQ(visible(r1.err), visible(boot_ok_text() + write_ok_text("first.mot", 3) + verify_ok_text(3)));
    EXPECT_EQ(r2.end.status, 0) << visible(r2.err);
    EXPECT_EQ(visible(r2.err), visible(boot_ok_text() + "erase check: ok\n" +
                                       write_ok_text("second.mot", 1) + verify_ok_text(1)));
    long diff = first_difference(flash, second.as_string());
    EXPECT_EQ(diff, -1) << "first difference at 0x" << std::hex << diff;
}

}  // namespace
