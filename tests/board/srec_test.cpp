/*
 * Feeds S-record text to load_srecords and checks the flash image it fills or the error it
 * reports. The first test loads one well-formed file that mixes three address sizes; the second
 * puts one faulty record at a time between a good header and terminator, with a fresh image and
 * error string for each row. After a refusal the tests look at the return value and the message,
 * not at the flash contents.
 */
#include "srec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace board {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Srec, LoadsDataRecordsOfEveryAddressSize)
{
    // S1 at 0x0000, S2 at 0x01FFFE (the last two flash bytes), S3 at 0x100.
    std::string text = "S00600004844521B\r\n"
                       "S109000000000001002EC7\n"
                       "\n"
                       "S20601FFFEAA57FA\n"
                       "S30700000100C0DE59\n"
                       "S9030000FC\n";
    // The image is 0x20000 bytes, so its last address is 0x1FFFF; the 0xFF fill shows which bytes
    // no record wrote.
    std::vector<std::uint8_t> flash(131072, 0xFF);
    std::string error;
    ASSERT_TRUE(load_srecords("p.mot", bytes(text), flash, error)) << error;
    EXPECT_EQ(flash[3], 0x01);
    EXPECT_EQ(flash[4], 0x00);
    EXPECT_EQ(flash[5], 0x2E);
    EXPECT_EQ(flash[6], 0xFF);
    EXPECT_EQ(flash[0x1FFFE], 0xAA);
    EXPECT_EQ(flash[0x1FFFF], 0x57);
    EXPECT_EQ(flash[0x100], 0xC0);
    EXPECT_EQ(flash[0x101], 0xDE);
    EXPECT_TRUE(looks_like_srecords(bytes(text)));
    EXPECT_FALSE(looks_like_srecords(std::vector<std::uint8_t>(131072, 0xFF)));
}

TEST(Srec, RefusesBadRecordsWithFileAndLine)
{
    // Both out-of-range rows carry correct checksums, so only the address can fail:
    // 06+01+FF+FF+00+00 ends in 05, whose complement is FA.
    const struct {
        const char* second_line;
        const char* message;
    } table[] = {
        {"S109000000000001002EC6", "p.mot:2: bad checksum 0xc6 (the record sums to 0xc7)"},
        {"S1090000000000010G2EC7", "p.mot:2: bad hex digit 'G' in column 18"},
        {"S20502000000F8", "p.mot:2: address 0x020000-0x020000 outside the flash"},
        {"S20601FFFF0000FA", "p.mot:2: address 0x01ffff-0x020000 outside the flash"},
        {"S10A000000000001002EC7", "p.mot:2: byte count"},
        {"S4030000FC", "p.mot:2: unknown record type"},
        {"X109000000000001002EC7", "p.mot:2: not an S-record"},
        {"S1090000000000 01002EC7", "p.mot:2: bad hex digit ' '"},
        {"S109000000000001002EC", "p.mot:2: odd number"},
        {"S1", "p.mot:2: byte count"},
    };
    for (auto& e : table) {
        std::string text = std::string("S00600004844521B\n") + e.second_line + "\nS9030000FC\n";
        std::vector<std::uint8_t> flash(131072, 0xFF);
        std::string error;
        EXPECT_FALSE(load_srecords("p.mot", bytes(text), flash, error)) << e.second_line;
        // rfind from position 0 is a prefix test, so a row may give just the start of its message.
        EXPECT_EQ(error.rfind(e.message, 0), 0u) << e.second_line << ": [" << error << "]";
    }
}

} // namespace
} // namespace board
