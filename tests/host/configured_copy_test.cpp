// The configured-copy mode, run as the user runs it.
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "program_file.h"
#include "qc.h"
#include "safe_tarn.h"
#include "subprocess.h"

namespace fs = std::filesystem;

// The entry that safe_tarn() gives when it makes its copy. The path is relative, so it is looked
// up in the working directory of whichever process opens it.
const char safe_port_name[] = "./no-such-tty";

namespace {

// The marker as a string of exactly marker_size bytes; the explicit length keeps any NUL among
// them. The tests search program files for it, because the port field ends where the marker
// begins.
std::string marker_bytes()
{
    unsigned char m[marker_size];
    copy_config_marker(m);
    return std::string(reinterpret_cast<char *>(m), marker_size);
}

// Counts overlapping matches too, since each search resumes one byte after the last hit: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string &haystack, const std::string &needle)
{
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// The program reports its original by resolved path, so expected messages need the same form. A
// path that cannot be resolved comes back unchanged.
std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// Keeps the permission, set-ID and sticky bits and drops the file type. A file that cannot be
// examined gives 0.
mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs `program -config` in a fresh directory with the entry on stdin.
struct copy_run {
    // Left in place for the test to inspect; the test removes it when done.
    std::string dir;
    run_result result;
};

// The directory is also the working directory of the run, which is where the copy appears, named
// "n-" plus the program's own file name.
copy_run configure(const std::string &program, const std::string &entry, long size_limit = -1)
{
    copy_run c;
    c.dir = make_temp_dir();
    c.result = run_program(program, {"-config"}, {c.dir, entry, size_limit});
    return c;
}

}  // namespace

// Made on the first call and the same for the rest of the process, so safe_tarn() and the cleanup
// it registers agree on the place.
const std::string &safe_tarn_dir()
{
    static const std::string dir = make_temp_dir();
    return dir;
}

// The program is run once, on the first call; later calls return the stored path. If the copy
// cannot be made the whole test process aborts, so no caller gets a path to a file that was not
// written.
const std::string &safe_tarn()
{
    static const std::string path = [] {
        const run_result r =
            run_program(TARN_PATH, {"-config"}, {safe_tarn_dir(), std::string(safe_port_name) + "\n", -1});
        if (r.status != 0) {
            std::fprintf(stderr, "could not make the safe copy: %s", r.err.c_str());
            std::abort();
        }
        // Registered after safe_tarn_dir() was first called above. Exit handlers and static
        // destructors run in reverse order, so the directory's string still exists when this
        // handler reads it.
        std::atexit([] { fs::remove_all(safe_tarn_dir()); });
        return safe_tarn_dir() + "/n-tarn";
    }();
    return path;
}

namespace {

TEST(ProgramFile, HoldsTheMarkerExactlyOnce)
{
    // The other tests locate the port field by the first match of the marker, so a second match
    // would make that position doubtful.
    EXPECT_EQ(count_of(read_file(TARN_PATH), marker_bytes()), 1u);
    if (fs::exists(TARN_EXE_PATH)) {
        EXPECT_EQ(count_of(read_file(TARN_EXE_PATH), marker_bytes()), 1u);
    }
}

TEST(ConfiguredCopy, DiffersOnlyInThePortFieldAndRuns)
{
    // The two leading blanks are dropped and the two trailing ones kept: the name is eight
    // characters, nine bytes with its NUL.
    const copy_run c = configure(TARN_PATH, "  nx-tty  \n");
    ASSERT_EQ(c.result.status, 0) << c.result.err;
    EXPECT_EQ(c.result.out, "Enter COM port name (/dev/ttyS0): ");
    EXPECT_EQ(c.result.err, "New 'n-tarn' was created,\nand original file is '" +
                                real_path(TARN_PATH) + "'.\n");

    const std::string original = read_file(TARN_PATH);
    const std::string copy = read_file(c.dir + "/n-tarn");
    ASSERT_EQ(copy.size(), original.size());
    // The field is the port_field_size bytes directly in front of the marker.
    const std::size_t field = original.find(marker_bytes()) - port_field_size;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (i < field || i >= field + port_field_size) {
            ASSERT_EQ(copy[i], original[i]) << "at " << i;
        }
    }
    // The new name and its NUL; behind it the rest of the old name stays.
    EXPECT_EQ(copy.substr(field, 9), std::string("nx-tty  \0", 9));
    EXPECT_EQ(copy.substr(field + 9, port_field_size - 9), original.substr(field + 9, port_field_size - 9));
    EXPECT_EQ(mode_of(c.dir + "/n-tarn"), mode_of(TARN_PATH));
    EXPECT_EQ(access((c.dir + "/n-tarn").c_str(), X_OK), 0);

    // The copy runs and knows its new name; an empty entry keeps it, so its
    // own copy is equal byte for byte.
    const copy_run again = configure(c.dir + "/n-tarn", "\n");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    EXPECT_EQ(again.result.out, "Enter COM port name (nx-tty  ): ");
    // The second run's program is itself called n-tarn, hence the doubled prefix.
    EXPECT_EQ(read_file(again.dir + "/n-n-tarn"), copy);
    fs::remove_all(c.dir);
    fs::remove_all(again.dir);
}

struct entry_case {
    std::string input;
    std::string configured;   // what the copy's field then begins with
};

class ConfiguredEntry : public testing::TestWithParam<entry_case> {};

TEST_P(ConfiguredEntry, WritesTheTrimmedName)
{
    const copy_run c = configure(TARN_PATH, GetParam().input);
    ASSERT_EQ(c.result.status, 0) << c.result.err;
    const std::string copy = read_file(c.dir + "/n-tarn");
    // The marker lies outside the field and is copied unchanged, so it can be searched for in the
    // copy itself.
    const std::size_t field = copy.find(marker_bytes()) - port_field_size;
    const std::string &want = GetParam().configured;
    // Includes the NUL, so a longer name with the same beginning fails: for "com4" five bytes are
    // compared.
    EXPECT_EQ(copy.substr(field, want.size() + 1), want + std::string(1, '\0'));
    fs::remove_all(c.dir);
}

// POSIX device names are longer than COM names: the whole field is usable.
const std::string by_id = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
// The prefix has 18 characters, and 18 + 237 = 255, the longest name accepted.
const std::string name_255 = "/dev/serial/by-id/" + std::string(237, 'u');

// A bare newline keeps the built-in name, while the last row shows that an entry ended by end of
// input counts as well. In the row with blanks and "\r\n" around name_255 the line is longer than
// 255, yet it is accepted because the limit applies to what is left after trimming.
INSTANTIATE_TEST_SUITE_P(Table, ConfiguredEntry, testing::Values(
    entry_case{"\n", "/dev/ttyS0"},
    entry_case{"com4\n", "com4"},
    entry_case{"/dev/ttyUSB0\x01\xff\n", "/dev/ttyUSB0"},
    entry_case{"ABCDEFGHIJKLMNOPQRST\n", "ABCDEFGHIJKLMNOPQRST"},
    entry_case{by_id + "\n", by_id},
    entry_case{name_255 + "\n", name_255},
    entry_case{"  " + name_255 + "\r\n", name_255},
    entry_case{"COM7", "COM7"}));

struct refused_case {
    std::string input;
    // The whole of standard error, compared exactly.
    std::string err;
};

class RefusedEntry : public testing::TestWithParam<refused_case> {};

// A name that the field cannot hold, or one of blanks only, writes no copy.
TEST_P(RefusedEntry, WritesNoCopy)
{
    const copy_run c = configure(TARN_PATH, GetParam().input);
    EXPECT_EQ(c.result.status, 1);
    EXPECT_EQ(c.result.err, GetParam().err);
    EXPECT_FALSE(fs::exists(c.dir + "/n-tarn"));
    fs::remove_all(c.dir);
}

const char too_long[] = "port name too long: at most 255 characters\n";
// name_255 plus one digit makes 256 characters, the shortest refused length, tried with and
// without a newline. In the last row the byte 0x85 does not count as a name either.
INSTANTIATE_TEST_SUITE_P(Table, RefusedEntry, testing::Values(
    refused_case{name_255 + "2\n", too_long},
    refused_case{name_255 + "2", too_long},
    refused_case{std::string(300, 'x') + "\n", too_long},
    refused_case{"   \n", "port name is blank\n"},
    refused_case{" \t \x85\n", "port name is blank\n"}));

TEST(ConfiguredCopy, ReplacesAnExistingCopy)
{
    const std::string dir = make_temp_dir();
    // Junk to be replaced. If the program is shorter than this, writing over it without truncating
    // would leave a tail and the sizes compared below would differ.
    write_file(dir + "/n-tarn", std::string(100000, 'j'));
    // -config takes effect between other arguments, and x.mot need not exist: the directory holds
    // no such file.
    const run_result r = run_program(TARN_PATH, {"/e", "-config", "x.mot"}, {dir, "COM9\n", -1});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/n-tarn").size(), read_file(TARN_PATH).size());
    fs::remove_all(dir);
}

TEST(ConfiguredCopy, EndOfInputBeforeAnEntryWritesNoCopy)
{
    // No bytes at all, unlike the "\n" entry, which accepts the name offered in the prompt and
    // succeeds.
    const copy_run c = configure(TARN_PATH, "");
    EXPECT_EQ(c.result.status, 1);
    EXPECT_EQ(c.result.out, "Enter COM port name (/dev/ttyS0): ");
    EXPECT_EQ(c.result.err, "no port name entered\n");
    EXPECT_FALSE(fs::exists(c.dir + "/n-tarn"));
    fs::remove_all(c.dir);
}

TEST(ConfiguredCopy, FailedWriteLeavesNoCopy)
{
    // The limit of 4096 bytes lets the copy be created but not completed, so the failure comes
    // while writing and the partial file has to be removed.
    const copy_run c = configure(TARN_PATH, "COM2\n", 4096);
    EXPECT_EQ(c.result.status, 1);
    EXPECT_EQ(c.result.err, "'n-tarn' write error\n");
    EXPECT_FALSE(fs::exists(c.dir + "/n-tarn"));
    fs::remove_all(c.dir);
}

TEST(ConfiguredCopy, UncreatableCopyIsReported)
{
    const std::string dir = make_temp_dir();
    // A directory cannot be opened for writing, so creation fails whatever the user's permissions
    // are.
    fs::create_directory(dir + "/n-tarn");
    const run_result r = run_program(TARN_PATH, {"-config"}, {dir, "COM2\n", -1});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'n-tarn' create error\n");
    // Removing a failed copy must not extend to something that was there before; the C library's
    // remove() would delete an empty directory like this one.
    EXPECT_TRUE(fs::is_directory(dir + "/n-tarn"));
    fs::remove_all(dir);
}

// The running program is protected by the kernel as well (a busy text file
// cannot be truncated), so the identity check is tried on an original that
// is not running: a plain file taken as the program file.
TEST(ConfiguredCopy, NeverWritesThroughALinkToTheOriginal)
{
    const std::string dir = make_temp_dir();
    fs::create_directory(dir + "/orig");
    fs::create_directory(dir + "/work");
    const std::string original = dir + "/orig/prog";
    write_file(original, "the original program file");
    // A relative link target is resolved from the directory of the link, here work, not from that
    // of the test.
    fs::create_symlink("../orig/prog", dir + "/work/n-prog");
    // A hard link resolves to its own path, so comparing path names could not tell that it is the
    // original; only the file's identity can.
    fs::create_hard_link(original, dir + "/work/n-hard");

    // Must come before save_copy, which is not passed the original and has to know it from this
    // call. The stream itself is not needed afterwards.
    std::FILE *file = open_program_file_at(original.c_str());
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const unsigned char copy[] = "a copy";
    for (const char *name : {"/work/n-prog", "/work/n-hard"}) {
        // Started anew for each name, so that each message is compared by itself.
        testing::internal::CaptureStderr();
        EXPECT_EQ(save_copy((dir + name).c_str(), copy, sizeof copy), 1) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "'" + dir + name + "' create error\n");
        EXPECT_EQ(read_file(original), "the original program file") << name;
    }
    // A copy name of another file is written.
    EXPECT_EQ(save_copy((dir + "/work/n-other").c_str(), copy, sizeof copy), 0);
    // sizeof counts the terminating NUL, so seven bytes are written and seven expected.
    EXPECT_EQ(read_file(dir + "/work/n-other"), std::string(reinterpret_cast<const char *>(copy), sizeof copy));
    fs::remove_all(dir);
}

TEST(ConfiguredCopy, RefusesACopyNameThatLinksToTheRunningProgram)
{
    // A private original, so that a fault could only damage this one.
    const std::string dir = make_temp_dir();
    fs::create_directory(dir + "/orig");
    fs::create_directory(dir + "/work");
    fs::copy_file(TARN_PATH, dir + "/orig/tarn");
    // Makes the original writable by its owner, so that the refusal cannot come merely from
    // missing write permission.
    fs::permissions(dir + "/orig/tarn", fs::perms::owner_all);
    fs::create_symlink("../orig/tarn", dir + "/work/n-tarn");
    const std::string before = read_file(dir + "/orig/tarn");

    // Runs in work, where the name n-tarn already leads back to the program being run.
    const run_result r = run_program(dir + "/orig/tarn", {"-config"}, {dir + "/work", "COM2\n", -1});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'n-tarn' create error\n");
    EXPECT_EQ(read_file(dir + "/orig/tarn"), before);
    fs::remove_all(dir);
}

TEST(ConfiguredCopy, KeepsThePermissionBitsOfTheOriginal)
{
    const std::string dir = make_temp_dir();
    fs::copy_file(TARN_PATH, dir + "/tarn");
    // A mode that default creation is unlikely to give by chance: 0777 under a umask of 022 would
    // be 0755.
    chmod((dir + "/tarn").c_str(), 0751);
    const run_result r = run_program(dir + "/tarn", {"-config"}, {dir, "COM2\n", -1});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(dir + "/n-tarn"), 0751u);
    fs::remove_all(dir);
}

}  // namespace
