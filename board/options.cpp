/*
 * Prints the help text and turns the command line into an Options value in two stages. The first
 * walks the arguments from left to right, checks each value by itself and stops at the first bad
 * one. The second checks how the options go together, so their order on the command line does not
 * matter there; --help, --version and --disassemble leave it early. Whatever depends on two
 * options, such as the time limit in states, has to wait for this second stage. After an error the
 * Options value may be partly filled.
 */
#include "options.h"

#include "numbers.h"

#include <filesystem>

namespace board {

namespace {

// Two names of one path ("p", "./p", "/dir/p"): the links do not exist yet,
// so the names are compared, made absolute and normal.
bool same_path(const std::string& a, const std::string& b)
{
    // The normal form is worked out from the text alone, so neither path has to exist. In /tmp,
    // the names "p", "./p" and "d/../p" all become /tmp/p.
    std::error_code ec;
    const auto full_a = std::filesystem::absolute(a, ec).lexically_normal();
    const auto full_b = std::filesystem::absolute(b, ec).lexically_normal();
    return ec ? a == b : full_a == full_b;
}

} // namespace

void print_help(std::FILE* out)
{
    std::fputs(
        "Usage: h8board --link PATH [options]\n"
        "       h8board --disassemble FILE --base ADDR\n"
        "\n"
        "A virtual H8/300H board (128 KiB flash, SCI1 on a pseudo-terminal) that\n"
        "starts in serial boot mode. It runs the uploaded programs instruction by\n"
        "instruction on a simulated clock and serves one host after another.\n"
        "\n"
        "  --link PATH           open a pseudo-terminal and make PATH a symbolic\n"
        "                        link to its slave side (a stale link is replaced);\n"
        "                        prints \"h8board: listening on PATH\" when ready\n"
        "  --clock MHZ           system clock, default 16\n"
        "  --realtime            keep simulated time in step with the wall clock; a\n"
        "                        stream to the host goes in groups of up to 16 bytes\n"
        "                        (default: as fast as possible)\n"
        "  --reset-on-close      power the board off when the host closes the line\n"
        "                        and on again, in boot mode, for the next host\n"
        "                        (default: the board keeps running between hosts);\n"
        "                        with --run it restarts in run mode, with\n"
        "                        --run-after-host in boot mode for the next flash\n"
        "  --flash-in FILE       initial flash contents (131,072 bytes; default all 0xFF)\n"
        "  --flash-out FILE      write the 131,072 flash bytes at exit\n"
        "  --erase-ms MS         simulated time of the boot ROM's flash erase (default 100)\n"
        "  --pulse-time STATES   program pulse time a flash cell needs (default 246)\n"
        "  --trace FILE          event log: one line \"STATES SOURCE EVENT...\" per SCI\n"
        "                        byte and error, flash-control and watchdog write,\n"
        "                        program pulse, reset and boot-ROM phase\n"
        "  --trace-instructions  also log every instruction, disassembled, with the\n"
        "                        registers it changed and the flags after it\n"
        "  --timing-log FILE     write at exit, for pacing measurements, a line per byte\n"
        "                        sent to the host (its simulated due time and the wall\n"
        "                        time of its write) and per read of host bytes\n"
        "  --fault FAULT         inject a fault (repeatable):\n",
        out);
    // The list of faults is kept outside this function and continues the --fault entry, so that
    // entry has to stay the last one in the text above.
    std::fputs(fault_help, out);
    std::fputs(
        "\n"
        "Run mode (the chip in single-chip mode 7 runs the program in flash):\n"
        "  --run                 reset into run mode at once: the CPU starts at the\n"
        "                        reset vector; every RAM byte holds 0xA5 from\n"
        "                        power-on (a reset with power kept leaves RAM alone)\n"
        "  --run-after-host      boot mode until the flashing host closes the line,\n"
        "                        then the chip waits in reset until a host opens the\n"
        "                        line and runs the program with SCI1 on it\n"
        "  --flash-in FILE       also takes S-records, Intel HEX, or a COFF or ELF\n"
        "                        program (told apart by content), read strictly: a\n"
        "                        bad record or section ends h8board (status 2)\n"
        "  --console             SCI1 on standard input and output (raw bytes) instead\n"
        "                        of a pseudo-terminal; --link is not needed; on a\n"
        "                        terminal, Ctrl-] then q ends h8board\n"
        "  --link0 PATH          SCI0 on a pseudo-terminal of its own, linked at PATH\n"
        "  --exit-on-sleep       a SLEEP that nothing can wake ends h8board with the\n"
        "                        low byte of R0 as exit status\n"
        "  --time-limit SECONDS  end after this much simulated time (status 3)\n"
        "  --strict              an access to unmapped space (holes in the I/O page and\n"
        "                        unmodelled registers too) ends the run (status 4)\n"
        "  --pin PORT.BIT=LEVEL  level of an input pin, e.g. P4.0=0 (repeatable;\n"
        "                        pins are pulled up to 1 otherwise)\n"
        "  --ports FILE          write every change of an output pin as a line\n"
        "                        \"STATES PORT 0xVALUE\" (the port's pins)\n"
        "  --pin-file FILE       input pins that change during the run: lines\n"
        "                        \"STATES PIN=LEVEL\", PIN a port bit or NMI, STATES\n"
        "                        from power-on, in time order (e.g. 160000 NMI=0)\n"
        "  --analog ANn=VOLTS    an A/D input from power-on, e.g. AN0=1.25 (repeatable;\n"
        "                        inputs are 0 V otherwise)\n"
        "  --analog-file FILE    A/D inputs that change: lines \"STATES ANn VOLTS\"\n"
        "  --avref VOLTS         the A/D converter's reference, default 5; inputs\n"
        "                        are 0 to AVref\n"
        "\n"
        "Debugging:\n"
        "  --gdb PORT            serve one GDB client at a time on 127.0.0.1:PORT\n"
        "                        (0: any free port; needs --run or --run-after-host);\n"
        "                        prints \"h8board: GDB listening on 127.0.0.1:PORT\"\n"
        "                        at the reset into run mode, where the CPU waits until\n"
        "                        GDB continues; simulated time stands still while GDB\n"
        "                        holds the CPU (GDB: h8300-elf-gdb, see\n"
        "                        scripts/build-h8-gdb.sh; \"set architecture h8300h\")\n"
        "  --vcd FILE            write a waveform of the run (Value Change Dump, one\n"
        "                        time unit per state): the port pins that are outputs\n"
        "                        or set from outside, TxD and RxD of SCI0 and SCI1 bit\n"
        "                        by bit, the ITU's compare-match outputs, and a wire\n"
        "                        per interrupt vector taken (high from entry to RTE)\n"
        "  --symbols FILE        name code addresses (\"main+0x12\") in the instruction\n"
        "                        trace, the unmapped-access lines and fault messages;\n"
        "                        FILE is the COFF or ELF program or the output of nm\n"
        "\n"
        "  --disassemble FILE    print the disassembly of a binary H8/300H file\n"
        "  --base ADDR           its load address (with --disassemble)\n"
        "  --help                this text\n"
        "  --version             print the version of h8board\n"
        "\n"
        "Numbers may be decimal or 0x-prefixed hexadecimal. The board ends on\n"
        "SIGINT, SIGTERM or SIGHUP, writing --flash-out. Exit status: 0 after a\n"
        "clean stop, 1 when a file or the pseudo-terminal fails or the console's\n"
        "output has gone (a side file that fails is reported, --flash-out is still\n"
        "written, and the status is 1), 2 for a bad command line (an\n"
        "input file that is not a regular file, has the wrong size or holds a bad\n"
        "S-record included), 3 at the time limit, 4 when the program executes an\n"
        "invalid instruction, runs outside flash and RAM or (with --strict) touches\n"
        "unmapped space; with --exit-on-sleep the program's R0L.\n",
        out);
}

bool parse_options(int argc, char** argv, Options& o, std::string& error)
{
    // argv[0] is the program's name. A single-valued option given twice is no error, the later
    // value wins: "--clock 8 --clock 16" runs at 16 MHz. --analog and --pin add an entry each
    // time.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Fetches the argument after the option and moves the loop's own i past it, so the loop
        // does not read it as an option. The next argument is taken whatever it looks like:
        // "--trace --run" names a trace file "--run" and does not set run mode. The pointer goes
        // straight into argv, without a copy.
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // Parsing goes on after --help and --version, so "--help --bogus" still ends with an
        // error; only the checks after the loop are left out.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--reset-on-close") {
            o.reset_on_close = true;
        } else if (a == "--trace-instructions") {
            o.trace_instructions = true;
        } else if (a == "--run") {
            o.run = true;
        } else if (a == "--run-after-host") {
            o.run_after_host = true;
        } else if (a == "--console") {
            o.console = true;
        } else if (a == "--exit-on-sleep") {
            o.board.exit_on_sleep = true;
        } else if (a == "--strict") {
            o.board.strict = true;
        } else if (a == "--link0" || a == "--ports" || a == "--pin-file" || a == "--analog-file") {
            if (!value(v))
                return false;
            // An empty string in Options stands for "not given". An explicit empty name, say from
            // an unset shell variable, would be dropped silently if it were stored, so it is
            // refused.
            if (!*v) {
                error = "option " + a + " needs a file name";
                return false;
            }
            (a == "--link0" ? o.link0 : a == "--ports" ? o.ports : a == "--pin-file" ? o.pin_file : o.analog_file) = v;
        } else if (a == "--analog") {
            // Only the text is parsed at this point. The voltage is compared with AVref after the
            // loop, because --avref may come later: "--analog AN0=4 --avref 3" has to be judged
            // against 3 V in either order.
            AnalogChange c;
            if (!value(v) || !parse_analog_input(v, c, error))
                return false;
            o.analog.push_back(c);
        } else if (a == "--avref") {
            double volts = 0;
            if (!value(v))
                return false;
            // The condition is the accepted range, negated, so a value that compares false with
            // everything (NaN) would be refused too. 5.5 itself is accepted, 0 is not.
            if (!parse_real(v, volts) || !(volts > 0 && volts <= 5.5)) {
                error = std::string("bad AVref '") + v + "' (volts, above 0 and at most 5.5)";
                return false;
            }
            o.avref = volts;
        } else if (a == "--symbols" || a == "--vcd") {
            if (!value(v))
                return false;
            // Empty means "not given" for these two as well.
            if (!*v) {
                error = "option " + a + " needs a file name";
                return false;
            }
            (a == "--symbols" ? o.symbols : o.vcd) = v;
        } else if (a == "--pin") {
            if (!value(v))
                return false;
            PinLevel pin{};
            if (!parse_pin_level(v, pin, error))
                return false;
            o.pins.push_back(pin);
        } else if (a == "--gdb") {
            std::uint64_t n = 0;
            if (!value(v))
                return false;
            // The comparison is made on the 64-bit number, before it is narrowed to int; otherwise
            // a huge value could be cut down to a valid port. Port 0 is a real choice here, which
            // is why "no --gdb" is stored as -1.
            if (!parse_number(v, n) || n > 65535) {
                error = std::string("bad GDB port '") + v + "' (0 to 65535; 0: any free port)";
                return false;
            }
            o.gdb_port = static_cast<int>(n);
        } else if (a == "--time-limit") {
            double seconds = 0;
            if (!value(v))
                return false;
            // The upper bound also keeps the later conversion exact enough: 1e6 seconds at the
            // highest clock, 1000 MHz, are 1e15 states, which a double still counts one by one.
            if (!parse_real(v, seconds) || !(seconds > 0 && seconds <= 1e6)) {
                error = std::string("bad time limit '") + v + "' (seconds of simulated time, above 0)";
                return false;
            }
            // Kept in seconds for now, since a --clock further on would change the number of
            // states.
            o.time_limit_s = seconds;
        } else if (a == "--link" || a == "--flash-in" || a == "--flash-out" || a == "--trace" ||
                   a == "--disassemble" || a == "--timing-log") {
            if (!value(v))
                return false;
            // Here the refusal matters for --disassemble above all: with an empty name the test
            // after the loop would take the command line for a normal board run.
            if (!*v) {
                error = "option " + a + " needs a file name";
                return false;
            }
            (a == "--link"        ? o.link
             : a == "--flash-in"  ? o.flash_in
             : a == "--flash-out" ? o.flash_out
             : a == "--trace"     ? o.trace
             : a == "--timing-log" ? o.timing_log
                                  : o.disassemble) = v;
        } else if (a == "--clock") {
            double mhz = 0;
            if (!value(v))
                return false;
            // The lower bound keeps the clock above zero, and the upper one limits the states that
            // a time limit can amount to.
            if (!parse_real(v, mhz) || !(mhz >= 0.1 && mhz <= 1000)) {
                error = std::string("bad clock '") + v + "' (MHz, 0.1 to 1000)";
                return false;
            }
            // Checked in MHz as the user typed it, stored in Hz: 16 becomes 16,000,000.
            o.board.clock_hz = mhz * 1e6;
        } else if (a == "--erase-ms") {
            double ms = 0;
            if (!value(v))
                return false;
            // Zero is allowed, unlike for the clock: the erase then takes no simulated time. The
            // top of the range is ten minutes.
            if (!parse_real(v, ms) || !(ms >= 0 && ms <= 600000)) {
                error = std::string("bad erase time '") + v + "' (milliseconds)";
                return false;
            }
            o.board.erase_ms = ms;
        } else if (a == "--pulse-time") {
            std::uint64_t n = 0;
            if (!value(v))
                return false;
            // Zero is the only number refused here; parse_number has already turned away what does
            // not fit 64 bits.
            if (!parse_number(v, n) || n == 0) {
                error = std::string("bad pulse time '") + v + "' (states, at least 1)";
                return false;
            }
            o.board.pulse_time = n;
        } else if (a == "--base") {
            std::uint64_t n = 0;
            if (!value(v))
                return false;
            // 0xFFFFFF is the highest 24-bit address, so after this test the cast to 32 bits loses
            // nothing.
            if (!parse_number(v, n) || n > 0xFFFFFF) {
                error = std::string("bad base address '") + v + "'";
                return false;
            }
            o.base = static_cast<std::uint32_t>(n);
            // Address 0 is a valid base and also the default, so the number cannot tell whether
            // --base was given; this flag does.
            o.base_given = true;
        } else if (a == "--fault") {
            if (!value(v))
                return false;
            if (!parse_fault(v, o.board.faults, error))
                return false;
        } else {
            // Bare arguments end here as well: a file name without its option in front is reported
            // as an unknown option.
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // These two must work alone, so they return before anything is required, --link included.
    if (o.help || o.version)
        return true;
    // Disassembling needs no board, so the rules for links, run modes and time limits below are
    // not applied. A missing base is an error and does not fall back to 0, which would print
    // plausible but wrong addresses.
    if (!o.disassemble.empty()) {
        if (!o.base_given) {
            error = "--disassemble needs --base ADDR";
            return false;
        }
        return true;
    }
    if (o.trace_instructions && o.trace.empty()) {
        error = "--trace-instructions needs --trace FILE";
        return false;
    }
    if (o.run && o.run_after_host) {
        error = "--run and --run-after-host exclude each other";
        return false;
    }
    // This also rules out --console with --run-after-host: without --run it fails here, and with
    // --run the check above has already refused the pair.
    if (o.console && !o.run) {
        error = "--console needs --run";
        return false;
    }
    if (o.console && !o.link.empty()) {
        error = "--console and --link exclude each other (SCI1 is on one of them)";
        return false;
    }
    // AVref is final only now. The default is used when --avref was not given.
    for (const AnalogChange& c : o.analog)
        if (!check_analog_volts(c.volts, o.avref, error)) {
            // The volts check is not told the channel, so its message gets the option and channel
            // put in front, as in "--analog AN0: ...".
            error = "--analog AN" + std::to_string(c.channel) + ": " + error;
            return false;
        }
    // The test is >= 0 and not > 0, because port 0 asks for any free port and needs a run mode
    // just the same.
    if (o.gdb_port >= 0 && !o.run && !o.run_after_host) {
        error = "--gdb needs --run or --run-after-host";
        return false;
    }
    // Compared only when both names are given, as an unused link is empty. In one directory,
    // "--link p --link0 ./p" is refused.
    if (!o.link.empty() && !o.link0.empty() && same_path(o.link, o.link0)) {
        error = "--link and --link0 name the same path '" + o.link0 + "' (each SCI needs a line of its own)";
        return false;
    }
    // This has to follow the loop, when the clock is known whichever option came first. 2.5
    // seconds at 16 MHz become 40,000,000 states; a fraction of a state is cut off. Without
    // --time-limit the board's own setting is left alone.
    if (o.time_limit_s > 0)
        o.board.time_limit = static_cast<States>(o.time_limit_s * o.board.clock_hz);
    // --console stands in for --link, and the two together were refused above, so a board run that
    // passes this test has SCI1 on exactly one of them.
    if (o.link.empty() && !o.console) {
        error = "--link PATH is required";
        return false;
    }
    return true;
}

} // namespace board
