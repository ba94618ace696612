// The S-record loader: lenient parsing, the flash range, long lines and
// the read of the file itself.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include "fw.h"

namespace {

class Loader : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(flash_image, 0xFF, sizeof flash_image);
        std::memset(block_map, 0, sizeof block_map);
    }

    // Loads the text through the real file path of the loader.
    void load(const std::string &text)
    {
        char path[] = "/tmp/tarn-srec-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        load_srecords(path);
        unlink(path);
    }

    static int marked_blocks()
    {
        int n = 0;
        for (unsigned char flag : block_map)
            n += flag;
        return n;
    }

    static bool all_erased_except(std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t a = 0; a < flash_size; ++a)
            if ((a < from || a >= to) && flash_image[a] != 0xFF)
                return false;
        return true;
    }
};

TEST_F(Loader, HeaderAndTerminationOnlyStoreNothing)
{
    load("S00600004844521B\nS9030000FC\n");
    EXPECT_TRUE(all_erased_except(0, 0));
    EXPECT_EQ(marked_blocks(), 0);
}

TEST_F(Loader, EmptyFileStoresNothing)
{
    load("");
    EXPECT_TRUE(all_erased_except(0, 0));
    EXPECT_EQ(marked_blocks(), 0);
}

TEST_F(Loader, S1RecordFillsItsBytesAndMarksOnlyItsBlock)
{
    load("S1130000000102030405060708090A0B0C0D0E0F74\n");
    for (int a = 0; a < 16; ++a)
        EXPECT_EQ(flash_image[a], a);
    EXPECT_TRUE(all_erased_except(0, 16));
    EXPECT_EQ(block_map[0], 1);
    EXPECT_EQ(marked_blocks(), 1);
}

TEST_F(Loader, S2RecordAtTheEndKeepsOnlyTheBytesInsideTheFlash)
{
    load("S21401FFF8000102030405060708090A0B0C0D0E0FXX\n");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(flash_image[0x1FFF8 + k], k);
    EXPECT_TRUE(all_erased_except(0x1FFF8, 0x20000));
    EXPECT_EQ(block_map[255], 1);
    EXPECT_EQ(marked_blocks(), 1);
}

TEST_F(Loader, AddressesAboveTheFlashAreDropped)
{
    load("S208FFF300AABBCCDDXX\n"          // on-chip RAM
         "S30980000000AABBCCDDXX\n"        // S3 at 0x80000000
         "S309FFFFFFFEAABBCCDDXX\n"        // would wrap round to 0x000000
         "S30900020000AABBCCDDXX\n");      // first address past the flash
    EXPECT_TRUE(all_erased_except(0, 0));
    EXPECT_EQ(marked_blocks(), 0);
}

TEST_F(Loader, LowerCaseDigitsLoadLikeUpperCaseAndLowerCaseSIsSkipped)
{
    load("S1070100abcdef00\n"
         "s1070200AABBCC00\n");
    EXPECT_EQ(flash_image[0x100], 0xAB);
    EXPECT_EQ(flash_image[0x101], 0xCD);
    EXPECT_EQ(flash_image[0x102], 0xEF);
    EXPECT_EQ(flash_image[0x200], 0xFF);
    EXPECT_EQ(marked_blocks(), 1);
}

TEST_F(Loader, MixedTypesLoadAndTheLaterLineWins)
{
    load("S30800000400112233XX\n"
         "S2060004001122XX\n"
         "S1040400AAXX\n");
    EXPECT_EQ(flash_image[0x400], 0xAA);
    EXPECT_EQ(flash_image[0x401], 0x22);
    EXPECT_EQ(flash_image[0x402], 0x33);
    EXPECT_EQ(block_map[2], 1);
}

TEST_F(Loader, TooSmallCountsStoreNothing)
{
    load("S1030000AA\n"
         "S1020000AA\n"
         "S2040000AABB\n"
         "S305000000AABB\n"
         "S30500000000AABB\n");
    EXPECT_TRUE(all_erased_except(0, 0));
    EXPECT_EQ(marked_blocks(), 0);
}

TEST_F(Loader, WrongChecksumLoadsAllTheSame)
{
    load("S1040000AB00\n");   // the right checksum would be 50
    EXPECT_EQ(flash_image[0], 0xAB);
    EXPECT_EQ(flash_image[1], 0xFF);
}

TEST_F(Loader, CountIsTakenAtItsWord)
{
    load("S1050000AABBCC99\n"    // count smaller than the data: two bytes
         "S1050010DDEE\n");      // count one too large: the checksum is data
    EXPECT_EQ(flash_image[0], 0xAA);
    EXPECT_EQ(flash_image[1], 0xBB);
    EXPECT_EQ(flash_image[2], 0xFF);
    EXPECT_EQ(flash_image[0x10], 0xDD);
    EXPECT_EQ(flash_image[0x11], 0xEE);
}

TEST_F(Loader, FieldsBeyondTheLineStoreOnlyTheCompleteBytes)
{
    load("S1090000AABBC\n"   // count asks for 6 bytes; two and a half are there
         "S10900\n"          // shorter than its address field
         "S1\n"
         "S\n");
    EXPECT_EQ(flash_image[0], 0xAA);
    EXPECT_EQ(flash_image[1], 0xBB);
    EXPECT_EQ(flash_image[2], 0xFF);
    EXPECT_EQ(marked_blocks(), 1);
}

TEST_F(Loader, HandlerNeverReadsPastTheCharactersOfTheRead)
{
    // The buffer goes on with digits behind the 10 characters of the read.
    const char buffer[] = "S1050000AABBCC";
    handle_srec_line(buffer, 10);
    EXPECT_EQ(flash_image[0], 0xAA);
    EXPECT_EQ(flash_image[1], 0xFF);
}

TEST_F(Loader, LastLineWithoutLineEndIsLoaded)
{
    load("S1040000AAXX\nS1040010BBXX");
    EXPECT_EQ(flash_image[0], 0xAA);
    EXPECT_EQ(flash_image[0x10], 0xBB);
}

TEST_F(Loader, CrLfLoadsLikeLf)
{
    // 253 characters in front of the line end: with CR LF the line must still
    // arrive as one read, as with LF.
    std::string long_record = "S1" "FF" "0000";
    for (int k = 0; k < 122; ++k)
        long_record += "5A";
    long_record += "X";   // 253 characters
    const std::string text_lf = "S1070100AABBCC00\n" + long_record + "\nS1050300DDXX\n";
    std::string text_crlf;
    for (char c : text_lf)
        text_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    load(text_lf);
    static unsigned char image_lf[flash_size];
    unsigned char map_lf[block_count];
    std::memcpy(image_lf, flash_image, sizeof image_lf);
    std::memcpy(map_lf, block_map, sizeof map_lf);
    EXPECT_EQ(flash_image[121], 0x5A);
    EXPECT_EQ(flash_image[122], 0xFF);

    std::memset(block_map, 0, sizeof block_map);
    load(text_crlf);
    EXPECT_EQ(std::memcmp(image_lf, flash_image, sizeof image_lf), 0);
    EXPECT_EQ(std::memcmp(map_lf, block_map, sizeof map_lf), 0);
}

// An S1 record of count 0xFF: 252 data bytes, 514 characters before the
// line end, the longest record there is.
std::string longest_record(std::uint32_t address, unsigned char first)
{
    char head[16];
    std::snprintf(head, sizeof head, "S1FF%04X", static_cast<unsigned>(address));
    std::string record = head;
    for (int k = 0; k < 252; ++k) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(first + k));
        record += pair;
    }
    return record + "XX";
}

bool holds_longest_record(std::uint32_t address, unsigned char first)
{
    for (int k = 0; k < 252; ++k)
        if (flash_image[address + k] != static_cast<unsigned char>(first + k))
            return false;
    return flash_image[address + 252] == 0xFF;
}

struct long_line_case {
    const char *name;
    std::string text;
};

class LongLine : public Loader, public testing::WithParamInterface<long_line_case> {};

// Every line is read whole: all bytes of a long record are stored, and no
// later part of a long line is handled as a line of its own, wherever the
// line lies in the file and however long it is.
TEST_P(LongLine, StoresEveryByteOfTheRecordAndNothingOfTheRest)
{
    load(GetParam().text);
    EXPECT_TRUE(holds_longest_record(0x0000, 0x10));
    EXPECT_EQ(block_map[0], 1);
    EXPECT_EQ(block_map[2], 0) << "a part of a long line was taken as a record";
    EXPECT_EQ(flash_image[0x1000], 0xAB) << "the line after the long one";
    EXPECT_EQ(marked_blocks(), 1 + (block_map[8] != 0));
    EXPECT_EQ(block_map[8], 1);
}

std::string record_then(const std::string &tail) { return longest_record(0, 0x10) + tail; }
std::string filler(std::size_t chars)   // comment lines of exactly chars characters
{
    std::string text;
    while (text.size() + 100 < chars)
        text += std::string(99, '#') + "\n";
    return text + std::string(chars - text.size() - 1, '#') + "\n";
}
const std::string next_line = "S1041000ABXX\n";
const std::string hidden = "S1050400AB22XX";   // a record inside a line, at block 2

INSTANTIATE_TEST_SUITE_P(Cases, LongLine, testing::Values(
    long_line_case{"Longest", record_then("\n") + next_line},
    long_line_case{"LongestCrLf", record_then("\r\n") + next_line},
    long_line_case{"RecordInsideTheLine",
                   record_then(std::string(254 - 8, '0') + hidden + hidden + "\n") + next_line},
    long_line_case{"FarLongerThanAnyRecord",
                   record_then(std::string(100000, '7') + hidden + "\n") + next_line},
    long_line_case{"OverTheEndOfAFileChunk", filler(65536 - 300) + record_then("\r\n") + next_line},
    long_line_case{"OverlongOverAChunkEnd",
                   filler(65536 - 300) + record_then(std::string(70000, ' ') + hidden + "\n") + next_line},
    long_line_case{"LastLineWithoutLineEnd", next_line + record_then(std::string(3000, ' '))}),
    [](const testing::TestParamInfo<long_line_case> &info) { return std::string(info.param.name); });

// As srec_cat writes it with -obs=200: records of 410 characters.
TEST_F(Loader, SrecCatFileWithLongRecordsLoadsEveryByte)
{
    const std::string dir = TARN_TEST_DATA;
    std::FILE *bin = std::fopen((dir + "/obs200.bin").c_str(), "rb");
    ASSERT_NE(bin, nullptr);
    unsigned char expected[4096];
    ASSERT_EQ(std::fread(expected, 1, sizeof expected, bin), sizeof expected);
    std::fclose(bin);
    load_srecords((dir + "/obs200.mot").c_str());
    EXPECT_EQ(std::memcmp(flash_image + 0x8000, expected, sizeof expected), 0);
    EXPECT_TRUE(all_erased_except(0x8000, 0x9000));
    EXPECT_EQ(marked_blocks(), 8);
}

using LoaderDeath = Loader;

TEST_F(LoaderDeath, MissingFileEndsWithNotFound)
{
    EXPECT_EXIT(load_srecords("no-such-dir/x.mot"), testing::ExitedWithCode(1),
                "^tarn: 'no-such-dir/x.mot' not found\n$");
}

TEST_F(LoaderDeath, ReadErrorEndsTheRun)
{
    // A directory opens for reading but every read of it fails.
    EXPECT_EXIT(load_srecords("."), testing::ExitedWithCode(1), "^tarn: '.' read error\n$");
}

TEST(ReadSrecords, ReportsAFailedReadAfterGoodLines)
{
    std::memset(block_map, 0, sizeof block_map);
    std::FILE *dir = std::fopen(".", "r");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(read_srecords(dir), -1);
    std::fclose(dir);

    char text[] = "S1050000AAXX\n";
    std::FILE *good = fmemopen(text, std::strlen(text), "r");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(read_srecords(good), 0);
    std::fclose(good);
    EXPECT_EQ(block_map[0], 1);
}

struct hex_case {
    const char *text;
    int n;
    std::uint32_t value;
};

class ParseHex : public testing::TestWithParam<hex_case> {};

TEST_P(ParseHex, CountsNonDigitsAsNothing)
{
    EXPECT_EQ(parse_hex(GetParam().text, GetParam().n), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseHex, testing::Values(
    hex_case{"13", 2, 0x13},
    hex_case{"ff", 2, 0xFF},
    hex_case{"G5", 2, 0x05},
    hex_case{"5G", 2, 0x05},
    hex_case{"  ", 2, 0x00},
    hex_case{"\xC1\x35", 2, 0x05},
    hex_case{"1FFF8", 5, 0x1FFF8},
    hex_case{"aBcD1234", 8, 0xABCD1234},
    hex_case{"FFFFFFFF", 8, 0xFFFFFFFF},
    hex_case{"123456", 4, 0x1234}));

TEST(StoreByte, DropsAddressesFromTheFlashSizeUp)
{
    std::memset(block_map, 0, sizeof block_map);
    EXPECT_EQ(store_byte(0x1FFFF, 0x12), 0);
    EXPECT_EQ(flash_image[0x1FFFF], 0x12);
    EXPECT_EQ(block_map[255], 1);
    EXPECT_EQ(store_byte(0x20000, 0x34), -1);
    EXPECT_EQ(store_byte(0x80000000u, 0x34), -1);
    EXPECT_EQ(store_byte(0xFFFFFFFFu, 0x34), -1);
}

}  // namespace
