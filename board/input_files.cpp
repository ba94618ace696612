/*
 * Gives the board its analog reference, fixed analog inputs, analog file and pin file, in that
 * order. The first failure ends the load with its exit status, and inputs given before it stay
 * with the board.
 */
#include "input_files.h"

#include "analog_inputs.h"
#include "board_files.h"
#include "pin_file.h"

#include <cstdio>

namespace board {

namespace {

// The text of an input file, or the exit status after a message.
int read_text(const std::string& path, std::string& text)
{
    std::vector<std::uint8_t> bytes;
    FileStatus st = read_input_file(path, bytes);
    if (st != FileStatus::ok) {
        std::fprintf(stderr, "h8board: %s\n", file_message(st, path).c_str());
        return st == FileStatus::cannot_open ? 1 : 2;
    }
    // Replaces the earlier contents, so the caller can use one string for both files.
    text.assign(bytes.begin(), bytes.end());
    return 0;
}

// Returns the status for bad content, so a caller can print and leave in one statement.
int bad(const std::string& error)
{
    std::fprintf(stderr, "h8board: %s\n", error.c_str());
    return 2;
}

} // namespace

int load_inputs(const Options& o, Board& b)
{
    std::string text, error;
    b.adc().set_avref(o.avref);
    for (const AnalogChange& c : o.analog)
        b.adc().set_input(c.channel, c.volts, c.at);
    if (!o.analog_file.empty()) {
        if (int st = read_text(o.analog_file, text))
            return st;
        // The whole file is parsed into a list first, so a file with an error adds none of its
        // changes.
        std::vector<AnalogChange> changes;
        if (!parse_analog_file(o.analog_file, text, o.avref, changes, error))
            return bad(error);
        for (const AnalogChange& c : changes)
            b.adc().set_input(c.channel, c.volts, c.at);
    }
    if (!o.pin_file.empty()) {
        if (int st = read_text(o.pin_file, text))
            return st;
        std::vector<PinChange> changes;
        if (!parse_pin_file(o.pin_file, text, changes, error))
            return bad(error);
        b.add_pin_changes(changes);
    }
    return 0;
}

} // namespace board
