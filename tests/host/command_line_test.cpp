// The option scan: groups of e and v, strict argument order, the switch.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fw.h"

namespace {

struct scan_case {
    std::vector<std::string> args;   // after the program name
    int result;
    int erase_check;
    int verify;
    int file_index;                  // checked for scan_flash_run only
};

class ScanOptions : public testing::TestWithParam<scan_case> {};

TEST_P(ScanOptions, SetsFlagsAndFindsTheFile)
{
    const scan_case &c = GetParam();
    std::vector<std::string> storage = {"tarn"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    option_erase_check = 0;
    option_verify = 0;
    int file_index = -1;
    const int result = scan_options(static_cast<int>(storage.size()), argv.data(), &file_index);
    EXPECT_EQ(result, c.result);
    if (c.result == scan_flash_run) {
        EXPECT_EQ(file_index, c.file_index);
        EXPECT_EQ(option_erase_check, c.erase_check);
        EXPECT_EQ(option_verify, c.verify);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScanOptions, testing::Values(
    scan_case{{}, scan_bad_count, 0, 0, 0},
    scan_case{{"/e"}, scan_bad_count, 0, 0, 0},
    scan_case{{"a.mot", "b.mot"}, scan_bad_count, 0, 0, 0},
    scan_case{{"a.mot", "/e"}, scan_bad_count, 0, 0, 0},
    scan_case{{"a.mot", "-config"}, scan_bad_count, 0, 0, 0},
    scan_case{{"a.mot"}, scan_flash_run, 0, 0, 1},
    scan_case{{"/ev", "a.mot"}, scan_flash_run, 1, 1, 2},
    scan_case{{"-v", "-e", "a.mot"}, scan_flash_run, 1, 1, 3},
    scan_case{{"/e", "-v", "a.mot"}, scan_flash_run, 1, 1, 3},
    scan_case{{"/vv", "a.mot"}, scan_flash_run, 0, 1, 2},
    scan_case{{"-e", "a.mot"}, scan_flash_run, 1, 0, 2},
    scan_case{{"-", "a.mot"}, scan_flash_run, 0, 0, 2},
    scan_case{{"/", "a.mot"}, scan_flash_run, 0, 0, 2},
    scan_case{{"/E", "a.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"/x", "a.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"/e/v", "a.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"/x"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"/x", "a.mot", "b.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"/CONFIG"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"-configure"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"/x", "-config"}, scan_bad_letter, 0, 0, 0},
    scan_case{{"-config"}, scan_config, 0, 0, 0},
    scan_case{{"/config", "whatever", "/x"}, scan_config, 0, 0, 0},
    scan_case{{"/e", "-config"}, scan_config, 0, 0, 0}));

TEST(SrecPath, TakesUpTo255CharactersAndRefusesLonger)
{
    const std::string longest(255, 'p');
    ASSERT_EQ(set_srec_path(longest.c_str()), 0);
    EXPECT_EQ(std::string(srec_path), longest);

    const std::string too_long(256, 'q');
    EXPECT_EQ(set_srec_path(too_long.c_str()), -1);
    EXPECT_EQ(std::string(srec_path), longest);   // left as it was
}

}  // namespace
