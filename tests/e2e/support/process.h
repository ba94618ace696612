// Child processes for the end-to-end runs: started with their standard
// streams on files, waited for with a time limit, their processor time kept.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Spawn {
    std::vector<std::string> argv;
    std::string cwd;                       // empty: the current folder
    std::vector<std::string> env;          // NAME=value, added to ours
    std::string stdin_file;                // empty: /dev/null
    std::string stdout_file;               // empty: /dev/null
    std::string stderr_file;               // empty: /dev/null
};

struct Finished {
    bool exited = false;                   // ended by exit(), not a signal
    int status = -1;                       // exit status, 0..255
    int signal = 0;                        // ending signal, if any
    bool timed_out = false;                // killed by the time limit
    double wall_s = 0;                     // start to end
    double cpu_s = 0;                      // user + system time of the child
};

// Starts the program; returns its pid, or -1 (with a message on stderr).
int start(const Spawn &s);

// Waits at most limit_s seconds for the child, then kills it (SIGKILL).
Finished wait_for(int pid, double limit_s);

// Sends sig and waits as wait_for does.
Finished stop(int pid, int sig, double limit_s);

// Runs to the end (or the limit) in one call.
Finished run(const Spawn &s, double limit_s);

double now_s();                            // monotonic clock, seconds

std::string read_file(const std::string &path);
bool write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);

// Waits until the file holds `needle` (or the process dies / time runs out).
bool wait_for_text(const std::string &path, const std::string &needle,
                   double limit_s, int pid = -1);

// A fresh folder with a short name (/tmp/tXXXXXX), removed by remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string &dir);

}  // namespace e2e
