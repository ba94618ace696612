// The option scan: groups of e and v, strict argument order, the switch.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fw.h"

namespace {

// Bit masks, so that one row can name several rule sets: both is 3, and masking it with win32 or
// with posix leaves a nonzero value.
enum { win32 = 1, posix = 2, both = win32 | posix };

// One row of the table. The two flags, like the file index, are compared only when result is
// scan_flash_run; in the other rows their zeros are fillers.
struct scan_case {
    int builds;                      // the rules the case holds for
    std::vector<std::string> args;   // after the program name
    int result;
    int erase_check;
    int verify;
    // Counted as in argv, where the program name is 0: for {"/ev", "a.mot"} the file is at 2.
    int file_index;                  // checked for scan_flash_run only
};

class ScanOptions : public testing::TestWithParam<scan_case> {};

TEST_P(ScanOptions, SetsFlagsAndFindsTheFile)
{
    const scan_case &c = GetParam();
    std::vector<std::string> storage = {"tarn"};
    // The strings must all be in place before their addresses are taken below, since growing the
    // vector afterwards could move them and leave argv dangling.
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    // Ends the array as main's argv ends; the count passed to the scan comes from storage and
    // leaves this entry out.
    argv.push_back(nullptr);

    for (platform_rules rules : {rules_win32, rules_posix}) {
        if (!(c.builds & (rules == rules_win32 ? win32 : posix)))
            continue;
        SCOPED_TRACE(rules == rules_win32 ? "win32 rules" : "posix rules");
        // The flags are globals that outlive a scan. Without the reset, a flag set under the first
        // rule set could hide that the second did not set it.
        option_erase_check = 0;
        option_verify = 0;
        // No argument has this index, so a scan that reports success without storing an index
        // fails the comparison.
        int file_index = -1;
        const int result = scan_options(static_cast<int>(storage.size()), argv.data(), &file_index, rules);
        EXPECT_EQ(result, c.result);
        if (c.result == scan_flash_run) {
            EXPECT_EQ(file_index, c.file_index);
            EXPECT_EQ(option_erase_check, c.erase_check);
            EXPECT_EQ(option_verify, c.verify);
        }
    }
}

// The rows also fix which error wins. {"/x", "a.mot", "b.mot"} has a bad letter and too many
// files, and the letter is reported. "/e" alone lacks a file under the win32 rules but is itself
// the file, at index 1, under the posix rules.
INSTANTIATE_TEST_SUITE_P(Table, ScanOptions, testing::Values(
    scan_case{both, {}, scan_bad_count, 0, 0, 0},
    scan_case{win32, {"/e"}, scan_bad_count, 0, 0, 0},
    scan_case{both, {"-e"}, scan_bad_count, 0, 0, 0},
    scan_case{both, {"a.mot", "b.mot"}, scan_bad_count, 0, 0, 0},
    scan_case{both, {"a.mot", "/e"}, scan_bad_count, 0, 0, 0},
    scan_case{both, {"a.mot", "-config"}, scan_bad_count, 0, 0, 0},
    scan_case{both, {"a.mot"}, scan_flash_run, 0, 0, 1},
    scan_case{both, {"/ev", "a.mot"}, scan_flash_run, 1, 1, 2},
    scan_case{both, {"-v", "-e", "a.mot"}, scan_flash_run, 1, 1, 3},
    scan_case{both, {"/e", "-v", "a.mot"}, scan_flash_run, 1, 1, 3},
    scan_case{both, {"/vv", "a.mot"}, scan_flash_run, 0, 1, 2},
    scan_case{both, {"-e", "a.mot"}, scan_flash_run, 1, 0, 2},
    scan_case{both, {"-", "a.mot"}, scan_flash_run, 0, 0, 2},
    scan_case{both, {"/", "a.mot"}, scan_flash_run, 0, 0, 2},
    scan_case{both, {"/E", "a.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"/x", "a.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"/e/v", "a.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{win32, {"/x"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"-x"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"/x", "a.mot", "b.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{win32, {"/CONFIG"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"-configure"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"/x", "-config"}, scan_bad_letter, 0, 0, 0},
    scan_case{both, {"-config"}, scan_config, 0, 0, 0},
    scan_case{both, {"/config"}, scan_config, 0, 0, 0},
    scan_case{both, {"/config", "whatever", "/x"}, scan_config, 0, 0, 0},
    scan_case{both, {"/e", "-config"}, scan_config, 0, 0, 0},
    // POSIX: the last argument is the file, an absolute path included.
    scan_case{posix, {"/home/me/prog.mot"}, scan_flash_run, 0, 0, 1},
    scan_case{posix, {"/ev", "/home/me/prog.mot"}, scan_flash_run, 1, 1, 2},
    scan_case{posix, {"-e", "/v", "/prog.mot"}, scan_flash_run, 1, 1, 3},
    scan_case{posix, {"/e"}, scan_flash_run, 0, 0, 1},
    scan_case{posix, {"/x"}, scan_flash_run, 0, 0, 1},
    scan_case{posix, {"/CONFIG"}, scan_flash_run, 0, 0, 1},
    scan_case{posix, {"/a.mot", "/b.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{posix, {"/a.mot", "b.mot"}, scan_bad_letter, 0, 0, 0},
    scan_case{posix, {"/e", "/a.mot", "/v"}, scan_bad_letter, 0, 0, 0}));

TEST(SrecPath, TakesUpTo255CharactersAndRefusesLonger)
{
    const std::string longest(255, 'p');
    ASSERT_EQ(set_srec_path(longest.c_str()), 0);
    EXPECT_EQ(std::string(srec_path), longest);

    // One character over the limit, and of another letter, so that even a partly stored name would
    // differ from the one set before.
    const std::string too_long(256, 'q');
    EXPECT_EQ(set_srec_path(too_long.c_str()), -1);
    EXPECT_EQ(std::string(srec_path), longest);   // left as it was
}

}  // namespace
