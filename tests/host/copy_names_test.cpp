// Name rules, entry trimming and the field search of the configured copy.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "copy_names.h"
#include "qc.h"

namespace {

struct name_case {
    platform_rules rules;
    std::string invocation;
    std::string program_file;
    std::string copy_name;
};

class CopyNames : public testing::TestWithParam<name_case> {};

TEST_P(CopyNames, FormsProgramFileAndCopyName)
{
    const name_case &c = GetParam();
    char program_file[name_buffer_size];
    char copy_name[name_buffer_size];
    ASSERT_EQ(form_program_file_name(c.invocation.c_str(), c.rules, program_file, sizeof program_file), 0);
    EXPECT_EQ(std::string(program_file), c.program_file);
    ASSERT_EQ(form_copy_name(program_file, c.rules, copy_name, sizeof copy_name), 0);
    EXPECT_EQ(std::string(copy_name), c.copy_name);
}

// On Win32 the invocation is cut to 127 characters before .exe is added. Here the cut falls just
// behind the last backslash, so no base name is left and the copy is called n-.exe.
const std::string long_name = std::string(120, 'A') + "\\TOOLS\\TARN";   // 131 characters
const std::string long_cut = std::string(120, 'a') + "\\tools\\";       // the first 127

// Only ASCII letters are lower-cased: byte 0xC4 stays. An .exe anywhere in the path, even in a
// folder name, keeps the suffix from being added. Only a backslash ends the folder part, so
// d:/tools/tarn goes whole into the copy name.
INSTANTIATE_TEST_SUITE_P(Win32, CopyNames, testing::Values(
    name_case{rules_win32, "D:\\Tools\\Tarn", "d:\\tools\\tarn.exe", "n-tarn.exe"},
    name_case{rules_win32, "TARN.EXE", "tarn.exe", "n-tarn.exe"},
    name_case{rules_win32, "C:\\x.exe.d\\tarn", "c:\\x.exe.d\\tarn", "n-tarn"},
    name_case{rules_win32, "d:/tools/tarn", "d:/tools/tarn.exe", "n-d:/tools/tarn.exe"},
    name_case{rules_win32, "tarn", "tarn.exe", "n-tarn.exe"},
    name_case{rules_win32, "\xC4Z\\Tarn", "\xC4z\\tarn.exe", "n-tarn.exe"},
    name_case{rules_win32, long_name, long_cut + ".exe", "n-.exe"}));

// POSIX names keep their case and get no suffix; only a slash ends the folder part.
INSTANTIATE_TEST_SUITE_P(Posix, CopyNames, testing::Values(
    name_case{rules_posix, "/usr/local/bin/Tarn", "/usr/local/bin/Tarn", "n-Tarn"},
    name_case{rules_posix, "tarn", "tarn", "n-tarn"},
    name_case{rules_posix, "/opt/x.exe/tarn", "/opt/x.exe/tarn", "n-tarn"},
    name_case{rules_posix, "d:\\tools\\tarn", "d:\\tools\\tarn", "n-d:\\tools\\tarn"}));

TEST(CopyNames, RefuseNamesThatDoNotFit)
{
    // The size includes the terminating zero: abc.exe takes 8 bytes and fits, abcd.exe would take
    // 9. The folder does not count for the copy name: /x/abcde becomes n-abcde, again 8 bytes.
    char small[8];
    EXPECT_EQ(form_program_file_name("abcdefgh", rules_posix, small, sizeof small), -1);
    EXPECT_EQ(form_program_file_name("abc", rules_win32, small, sizeof small), 0);
    EXPECT_EQ(form_program_file_name("abcd", rules_win32, small, sizeof small), -1);
    EXPECT_EQ(form_copy_name("/x/abcde", rules_posix, small, sizeof small), 0);
    EXPECT_EQ(form_copy_name("/x/abcdef", rules_posix, small, sizeof small), -1);
}

struct trim_case {
    std::string entry;      // as the read delivers it
    bool keeps_current;
    std::string name;
};

class TrimEntry : public testing::TestWithParam<trim_case> {};

TEST_P(TrimEntry, LeavesTheNameToConfigure)
{
    char entry[entry_buffer_size] = {};
    std::strncpy(entry, GetParam().entry.c_str(), sizeof entry - 1);
    const char *name = trim_entry(entry);
    if (GetParam().keeps_current) {
        EXPECT_EQ(name, nullptr);
    } else {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), GetParam().name);
    }
}

// A null result keeps the current name; an empty one is a blank entry. Control bytes and bytes
// from 0x80 up go at both ends but stay inside the name. Spaces go only in front, so COM3 keeps
// the two behind it.
INSTANTIATE_TEST_SUITE_P(Table, TrimEntry, testing::Values(
    trim_case{"\n", true, ""},
    trim_case{"", true, ""},
    trim_case{"COM3\n", false, "COM3"},
    trim_case{"  COM3  \n", false, "COM3  "},
    trim_case{"com4\r\n", false, "com4"},
    trim_case{"COM5\x01\x1f\xff\x80\n", false, "COM5"},
    trim_case{"\t\x90 COM6", false, "COM6"},
    trim_case{"COM\x01" "7\n", false, "COM\x01" "7"},
    trim_case{"ABCDEFGHIJKLMNO", false, "ABCDEFGHIJKLMNO"},
    trim_case{"   \n", false, ""},        // blank: refused by the caller
    trim_case{" \t \x85\n", false, ""}));

struct field_case {
    std::vector<int> marker_at;   // where markers are placed, in order
    std::size_t count;
    long field;
    std::size_t field_size = 32;
};

class FindPortField : public testing::TestWithParam<field_case> {};

TEST_P(FindPortField, TakesTheFirstUsableMarker)
{
    unsigned char marker[marker_size];
    copy_config_marker(marker);
    // The filler value does not occur in the marker, so a match can only lie where the row put
    // one.
    std::vector<unsigned char> bytes(GetParam().count, 0x11);
    for (int at : GetParam().marker_at)
        std::memcpy(bytes.data() + at, marker, marker_size);
    EXPECT_EQ(find_port_field(bytes.data(), bytes.size(), marker, GetParam().field_size), GetParam().field);
}

// The field ends where the marker begins: 100 - 32 = 68. A first marker too near the start ends
// the search: 10 and 100 give -1, not 68. The four marker bytes also need a byte behind them: at
// 195 of 200 they are taken, at 196 they are refused.
INSTANTIATE_TEST_SUITE_P(Table, FindPortField, testing::Values(
    field_case{{}, 200, -1},
    field_case{{100}, 200, 68},
    field_case{{32}, 200, 0},
    field_case{{31}, 200, -1},
    field_case{{10, 100}, 200, -1},
    field_case{{100, 150}, 200, 68},
    field_case{{195}, 200, 163},
    field_case{{196}, 200, -1},
    field_case{{}, 3, -1},
    field_case{{}, 0, -1},
    field_case{{300}, 400, 44, 256},
    field_case{{256}, 400, 0, 256},
    field_case{{255, 300}, 400, -1, 256}));

TEST(ConfigBlock, RunningProgramHoldsTheBuiltInName)
{
    load_port_name();
#ifdef _WIN32
    EXPECT_STREQ(port_name, "COM1");
#else
    EXPECT_STREQ(port_name, "/dev/ttyS0");
#endif
    // The search table gets its marker from this same function and would pass with other bytes, so
    // the values are pinned here.
    unsigned char marker[marker_size];
    copy_config_marker(marker);
    EXPECT_EQ(marker[0], 0x5A);
    EXPECT_EQ(marker[1], 0x52);
    EXPECT_EQ(marker[2], 0x03);
    EXPECT_EQ(marker[3], 0x44);
}

}  // namespace
