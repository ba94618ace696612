// Command line of h8board.
#pragma once

#include "analog_inputs.h"
#include "board.h"

#include <string>
#include <vector>

namespace board {

struct Options {
    std::string link;
    bool realtime = false;
    bool reset_on_close = false;
    std::string flash_in, flash_out, trace, timing_log;
    bool trace_instructions = false;
    std::string disassemble;
    std::uint32_t base = 0;
    bool base_given = false;
    bool help = false;
    // Run mode.
    bool run = false;             // reset into mode 7 at once
    bool run_after_host = false;  // boot mode until the first host closes the line
    bool console = false;         // SCI1 on standard input and output
    std::string link0;            // SCI0's pseudo-terminal
    std::string ports;            // table of port output changes
    std::vector<PinLevel> pins;     // --pin levels
    std::string symbols;          // program or nm output naming code addresses
    std::string vcd;              // waveform file
    double time_limit_s = 0;      // 0: none
    std::string pin_file;         // input pin changes during the run
    std::vector<AnalogChange> analog;   // A/D inputs from power-on (--analog)
    std::string analog_file;      // A/D inputs that change during the run
    double avref = default_avref;
    bool version = false;
    int gdb_port = -1;            // --gdb: the debugger's TCP port (0: any free one)
    BoardConfig board;
};

// Parses argv; on a bad command line returns false with a message in `error`.
bool parse_options(int argc, char** argv, Options& options, std::string& error);
void print_help(std::FILE* out);

} // namespace board
