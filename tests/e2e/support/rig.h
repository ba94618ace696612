// One end-to-end set-up: a short temporary folder, the virtual board serving
// a pseudo-terminal through the link "p" in it, and a copy of tarn that was
// configured for that link with "tarn -config", as a user makes it.
#pragma once

#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "wine.h"

namespace e2e {

// The shared process and file helpers, under the names the runs use.
using support::Finished;
using support::Spawn;
using support::file_exists;
using support::make_temp_dir;
using support::now_s;
using support::read_file;
using support::remove_tree;
using support::run;
using support::start;
using support::stop;
using support::wait_for;
using support::wait_for_text;
using support::write_file;

// Paths of the programs, set by the build (see CMakeLists.txt).
struct Tools {
    std::string tarn, h8board, srec_cat, tarn_exe, wine, wine_env;
};
const Tools &tools();

struct TarnRun {
    Finished end;
    std::string err;         // standard error, byte for byte
    std::string out;         // standard output
};

class Rig {
public:
    Rig();                   // makes the folder
    ~Rig();                  // stops what is still running, removes the folder

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The pty link the board makes. Under Wine the link behind COMn.
    std::string link() const { return link_; }
    // What "tarn -config" is given as the port: the link, or COMn.
    std::string port_entry() const { return port_; }
    // Output as tarn printed it, with Wine's CR LF turned back into LF.
    static bool wine();
    std::string flash_out() const { return path("flash.bin"); }

    // Starts h8board --link DIR/p --flash-out DIR/flash.bin plus `extra`,
    // and waits for its ready line. False (with why()) on failure.
    bool start_board(const std::vector<std::string> &extra = {});
    // Stops the board with SIGTERM and returns the flash it wrote.
    bool stop_board(std::string &flash);
    bool board_running() const { return board_pid_ > 0; }
    const Finished &board_end() const { return board_end_; }   // after stop_board
    std::string board_log() const;

    // "tarn -config" run in the folder with port_entry() as the entry;
    // leaves DIR/n-tarn (n-tarn.exe under Wine).
    bool configure();
    std::string copy() const { return path(wine() ? "n-tarn.exe" : "n-tarn"); }

    // Runs the configured copy with `args` in the folder.
    TarnRun run_tarn(const std::vector<std::string> &args, double limit_s = 60);
    // Starts it without waiting (stderr to DIR/<tag>.err).
    int start_tarn(const std::vector<std::string> &args, const std::string &tag);
    TarnRun finish_tarn(int pid, const std::string &tag, double limit_s);

    const std::string &why() const { return why_; }

private:
    std::string dir_;
    int board_pid_ = -1;
    Finished board_end_;
    std::vector<int> tarns_;
    std::string why_;
    std::string link_, port_;
    support::ComSlot slot_;
    std::vector<std::string> command(const std::string &program) const;
};

}  // namespace e2e
