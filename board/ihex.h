// The board's Intel HEX reader, strict like its S-record reader: every line
// is ":" and hex digits with a right count and checksum; types 00 (data),
// 01 (end of file, required, and nothing but blank lines after it),
// 02/04 (extended segment/linear address) and 03/05 (start address, which
// the reset vector replaces). Every data byte must fall inside the flash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// Writes the data of `text` into `flash` (bytes not named keep their value).
// On an error returns false with "NAME:LINE: what" in `error`.
bool load_intel_hex(const std::string& name, const std::vector<std::uint8_t>& text,
                    std::vector<std::uint8_t>& flash, std::string& error);

} // namespace board
