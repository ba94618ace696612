// The files h8board reads and writes: flash images and programs to
// disassemble in, the flash image out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

enum class FileStatus { ok, cannot_open, not_a_file, wrong_size, cannot_write };

// Reads a regular file whole; `expected_size` (when not 0) is checked before
// anything is read, so a device or a huge file is never read into memory.
FileStatus read_input_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t expected_size = 0);

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// into place, so that a failed write (a full disk) leaves the old file as it
// was. A path that names something other than a regular file (a device, a
// pipe) is written directly.
FileStatus write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Whether write_output_file can create its files there (checked before a
// session, not after one).
bool output_file_writable(const std::string& path);

// The message for a status other than ok, without the program's name.
std::string file_message(FileStatus status, const std::string& path, std::size_t expected_size = 0);

} // namespace board
