// The text tarn prints on its standard error stream, built independently of
// tarn for the tests to compare with byte for byte.
#pragma once

#include <string>

namespace support {

constexpr int block_bytes = 512;       // one flash block, one write command
constexpr int bar_columns = 50;        // '#'s of a full progress bar

// The scale above the progress bar, ending in "\rI" where the bar starts.
extern const char ruler[];

// "sending write-program" with a dot for every 16 bytes sent, then "erasing".
std::string boot_text(int write_program_bytes);

// The '#'s the bar shows after `done` of `used` blocks (none when used is 0).
std::string bar(int done, int used);

// "\nN.N KB written\n" for `blocks` blocks.
std::string kb_written(int blocks);

// "writing 'NAME'", the ruler, the full bar and the amount written.
std::string write_ok_text(const std::string &shown, int used);
// "verifying", the ruler and the full bar.
std::string verify_ok_text(int used);

// 32 bytes as 64 upper-case hex digits, as tarn shows a failed block.
std::string hex32(const unsigned char *bytes);

// Shows control characters so that a mismatch can be read.
std::string visible(const std::string &s);

}  // namespace support
