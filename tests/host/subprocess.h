// Runs a program as a child process for the tests, with its standard input
// taken from a string and its output collected.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status;        // exit status (0..255), or -1 when it did not exit normally
    std::string out;   // standard output
    std::string err;   // standard error
};

struct run_options {
    std::string cwd;              // working directory ("" = unchanged)
    std::string input;            // standard input; empty = end of file at once
    long file_size_limit = -1;    // RLIMIT_FSIZE in bytes, -1 = unchanged
};

// Waits two minutes at the most; a program killed then has status -1.
run_result run_program(const std::string &path, const std::vector<std::string> &args,
                       const run_options &options = {});

// A fresh directory under the system's temporary folder.
std::string make_temp_dir();
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
