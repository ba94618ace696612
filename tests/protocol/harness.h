// Runs tarn (natively or tarn.exe under Wine) against the scripted peer on a
// pseudo-terminal and collects what happened: exit status, the whole
// standard error text, wall time, and the peer's record of the line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "wine.h"

struct line_byte {
    bool from_host;   // '<' in the peer's log
    int rate;         // line rate set on the pty when the byte went by
    int value;
};

struct run_outcome {
    int status = -1;            // exit status, 8 bits (Wine gives no more)
    std::string err;            // standard error, "\r\n" turned into "\n"
    double seconds = 0;         // wall time of the tarn run
    double cpu_seconds = 0;     // user + system time of the tarn process
    std::vector<line_byte> log; // the peer's record
    std::vector<unsigned char> memory;  // the peer's memory at its end
};

struct harness_config {
    std::string tarn;       // tarn or tarn.exe
    std::string peer;       // the peer program
    std::string wine_env;   // wine-env.sh; empty: native run
    std::string work;       // folder for temporary run folders
};
extern harness_config harness;

inline bool under_wine() { return !harness.wine_env.empty(); }

// One image for the S-record file: address -> bytes.
using image_parts = std::map<unsigned, std::vector<unsigned char>>;
std::string srec_text(const image_parts &parts);

// A temporary run folder with a configured copy of tarn whose port is the
// peer's link; holds a Wine COM slot while it lives.
class run_folder {
public:
    run_folder();
    ~run_folder();
    run_folder(const run_folder &) = delete;
    run_folder &operator=(const run_folder &) = delete;

    const std::string &path() const { return dir_; }
    void write_file(const std::string &name, const std::string &text) const;
    // Starts the peer with the given options and waits until its link exists.
    void start_peer(const std::vector<std::string> &options);
    // Runs the configured tarn with the arguments; kills it after kill_after s.
    run_outcome run_tarn(const std::vector<std::string> &args, double kill_after = 90);
    // Starts tarn without waiting (returns its pid) / waits for it.
    int spawn_tarn(const std::vector<std::string> &args, const std::string &err_file);
    int wait_tarn(int pid, double kill_after, double *cpu_seconds = nullptr);
    // Stops the peer and reads its log and memory into the outcome.
    void stop_peer(run_outcome &outcome);
    std::string read_file(const std::string &name) const;
    // The port name the configured copy opens.
    const std::string &port() const { return port_; }
    void use_port(const std::string &port);   // a copy configured for another name

private:
    std::string dir_, port_, link_, copy_;
    int peer_pid_ = -1;
    support::ComSlot slot_;   // held under Wine
};

// The common case: one peer, one tarn run, peer stopped.
run_outcome run_case(const image_parts &parts, const std::vector<std::string> &peer_options,
                     const std::vector<std::string> &tarn_args, const std::string &srec_name = "prog.mot");
