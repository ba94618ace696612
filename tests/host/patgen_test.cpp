// patgen and its pattern file.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

std::string pattern()
{
    // The ramp rises from 0 to 255 and falls back to 0. Index 256 gives 511 - 256 = 255, so 0xFF
    // stands twice in the middle.
    std::string p;
    for (int i = 0; i < 512; ++i)
        p += static_cast<char>(i < 256 ? i : 511 - i);
    return p;
}

TEST(Patgen, WritesTheRampPatternAndReplacesAnOldFile)
{
    const std::string dir = make_temp_dir();
    run_result r = run_program(PATGEN_PATH, {}, {dir, "", -1});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    const std::string first = read_file(dir + "/testbin.bin");
    // Must stop the test on a wrong size, because bytes 255 and 256 are indexed below.
    ASSERT_EQ(first.size(), 512u);
    EXPECT_EQ(first, pattern());
    EXPECT_EQ(static_cast<unsigned char>(first[255]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(first[256]), 0xFF);

    // The old file is longer than the pattern, so a rewrite without truncation would leave x bytes
    // behind the first 512.
    write_file(dir + "/testbin.bin", std::string(2000, 'x'));
    r = run_program(PATGEN_PATH, {"ignored", "-v", "x.bin"}, {dir, "", -1});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/testbin.bin"), first);
    fs::remove_all(dir);
}

TEST(Patgen, UncreatableFileGivesStatus1)
{
    const std::string dir = make_temp_dir();
    fs::create_directory(dir + "/testbin.bin");   // refused even for root
    const run_result r = run_program(PATGEN_PATH, {}, {dir, "", -1});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'testbin.bin' create error\n");
    fs::remove_all(dir);
}

TEST(Patgen, FailedCloseGivesStatusMinus1)
{
    const std::string dir = make_temp_dir();
    fs::create_symlink("/dev/full", dir + "/testbin.bin");   // the flush at close fails
    const run_result r = run_program(PATGEN_PATH, {}, {dir, "", -1});
    // An exit status keeps eight bits, so -1 arrives as 255; run_program's own -1 means that the
    // program did not exit normally.
    EXPECT_EQ(r.status, 255);
    fs::remove_all(dir);
}

}  // namespace
