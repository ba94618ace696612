// --flash-in: the flash's contents from a file as users have it, told apart
// by content: S-records or Intel HEX (text that starts with "S<digit>" or
// ":"), a COFF or ELF executable (their magic numbers), or else a flash
// image of exactly 131,072 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// Fills `flash` (flash-sized; cells no record names stay 0xFF) from `path`.
// Returns 0, or h8board's exit status with the message in `error`: 1 when the
// file cannot be read, 2 when it is not a program or image it can take.
int read_flash_input(const std::string& path, std::vector<std::uint8_t>& flash, std::string& error);

} // namespace board
