// tarn's command line and exit statuses, as a user sees them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "safe_tarn.h"
#include "subprocess.h"

namespace {

const char usage[] = "Usage:\n\ttarn [/e /v] srecfile\n";

struct status_case {
    std::vector<std::string> args;
    int status;
    std::string err;
};

class TarnStatus : public testing::TestWithParam<status_case> {};

TEST_P(TarnStatus, PrintsAndEndsAsTheTableSays)
{
    // The child works in the copy's directory, so relative names in the table, "." included, are
    // looked up there.
    const run_result r = run_program(safe_tarn(), GetParam().args, {safe_tarn_dir(), "", -1});
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(r.out, "");
}

// One character over the limit and exactly at it: 256 is refused for its length, while 255 gets as
// far as the attempt to open the file.
const std::string long_path(256, 'p');
const std::string longest_path(255, 'p');

// Status 255 means that the switches are good but there is not exactly one file in last place;
// status 1 means an unknown switch. The bad switch wins when both apply, as with /x and two files.
// Switch letters are case-sensitive, and /e/v is not read as two switches.
INSTANTIATE_TEST_SUITE_P(Usage, TarnStatus, testing::Values(
    status_case{{}, 255, usage},
    status_case{{"-e"}, 255, usage},
    status_case{{"/e", "-v"}, 255, usage},
    status_case{{"a.mot", "b.mot"}, 255, usage},
    status_case{{"a.mot", "/e"}, 255, usage},
    status_case{{"a.mot", "-config"}, 255, usage},
    status_case{{"/E", "a.mot"}, 1, usage},
    status_case{{"/x", "a.mot"}, 1, usage},
    status_case{{"/e/v", "a.mot"}, 1, usage},
    status_case{{"-x"}, 1, usage},
    status_case{{"/x", "a.mot", "b.mot"}, 1, usage},
    status_case{{"-configure"}, 1, usage},
    status_case{{"/x", "-config"}, 1, usage}));

INSTANTIATE_TEST_SUITE_P(File, TarnStatus, testing::Values(
    status_case{{"missing.mot"}, 1, "tarn: 'missing.mot' not found\n"},
    status_case{{"/ev", "-", "sub dir/Missing.MOT"}, 1, "tarn: 'sub dir/Missing.MOT' not found\n"},
    status_case{{"."}, 1, "tarn: '.' read error\n"},
    // The POSIX build takes a last argument that begins with "/" as the file.
    status_case{{"/e"}, 1, "tarn: '/e' not found\n"},
    status_case{{"/CONFIG"}, 1, "tarn: '/CONFIG' not found\n"},
    status_case{{"/ev", "/no/such/dir/prog.mot"}, 1, "tarn: '/no/such/dir/prog.mot' not found\n"},
    status_case{{longest_path}, 1, "tarn: '" + longest_path + "' not found\n"},
    status_case{{long_path}, 1,
                "tarn: file name too long, at most 255 characters: '" + long_path + "'\n"}));

TEST(TarnRun, ValidFileGoesOnToThePort)
{
    // The copy's port does not exist: the run must get past the loader and
    // end with status 1 where the port is opened.
    write_file(safe_tarn_dir() + "/ok.mot", "S1130000000102030405060708090A0B0C0D0E0F74\n");
    // The rows cover no switch, a lone - or / without letters, joined letters, and an absolute
    // path, whose leading slash must not make it a switch.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"ok.mot"}, {"-", "ok.mot"}, {"/", "/ev", "ok.mot"},
          {"/ev", safe_tarn_dir() + "/ok.mot"}}) {
        const run_result r = run_program(safe_tarn(), args, {safe_tarn_dir(), "", -1});
        EXPECT_EQ(r.status, 1);
        // A missing file, a read error and an unknown switch also end with status 1, so the status
        // alone does not show that the loader was passed; the absence of their messages does.
        EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("read error"), std::string::npos) << r.err;
    }
}

}  // namespace
