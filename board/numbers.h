// Numbers on h8board's command line and in --fault values: decimal or
// 0x-prefixed hexadecimal, digits only. Signs, blanks and values that do not
// fit are refused (the C library would take " -5" as 2^64 - 5).
#pragma once

#include <cstdint>
#include <string>

namespace board {

bool parse_number(const std::string& text, std::uint64_t& value);
bool parse_real(const std::string& text, double& value);
// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(unsigned char c);

} // namespace board
