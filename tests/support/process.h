// Child processes for the tests: started with their standard streams on
// files (or a pipe), waited for with a time limit, their processor time kept.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace support {

struct Spawn {
    std::vector<std::string> argv;         // argv[0] is the program's path
    std::string cwd;                       // empty: the current folder
    std::vector<std::string> env;          // NAME=value, added to ours
    std::string stdin_file;                // empty: /dev/null
    std::string stdout_file;               // empty: /dev/null
    std::string stderr_file;               // empty: /dev/null; the same name as
                                           // stdout_file: one file for both
    int output_fd = -1;                    // set: stdout and stderr go here instead
    long file_size_limit = -1;             // RLIMIT_FSIZE in bytes, -1: unchanged
    bool own_group = false;                // a process group of its own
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

// User + system time a running child has used so far, or -1.
double cpu_seconds_so_far(int pid);

// A child whose standard output and error are read through a pipe.
struct OutputChild {
    pid_t pid = -1;
    std::string output;                    // what it has written so far

    OutputChild() = default;
    OutputChild(const OutputChild &) = delete;
    OutputChild &operator=(const OutputChild &) = delete;
    ~OutputChild();

    bool start(const std::vector<std::string> &argv);
    // Reads output until `text` appears or the time is up.
    bool wait_for(const std::string &text, int timeout_ms = 10000);
    // Waits for the exit; returns the status (128 + signal after a signal),
    // or -1 after killing a child that did not end in time.
    int wait_exit(int timeout_ms = 10000);
    int stop();                            // SIGTERM, then wait_exit
    double cpu_seconds() const { return cpu_seconds_so_far(pid); }

private:
    int out_ = -1;
};

}  // namespace support
