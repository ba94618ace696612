// The board's own S-record reader, strict: every record must be well formed
// (S0-S3, S5-S9; hex digits only; count and checksum right) and every data
// byte must fall inside the flash. Blank lines and CR LF endings are allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// True when `bytes` look like S-records rather than a binary image
// ("S" and a record type digit at the start).
bool looks_like_srecords(const std::vector<std::uint8_t>& bytes);

// Writes the data records of `text` into `flash` (whose size is the flash
// size; bytes not named keep their value). On an error returns false with
// "NAME:LINE: what" in `error`.
bool load_srecords(const std::string& name, const std::vector<std::uint8_t>& text,
                   std::vector<std::uint8_t>& flash, std::string& error);

} // namespace board
