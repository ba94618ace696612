// Numbers on h8board's command line and in --fault values: decimal or
// 0x-prefixed hexadecimal.
#pragma once

#include <cstdint>
#include <string>

namespace board {

bool parse_number(const std::string& text, std::uint64_t& value);
bool parse_real(const std::string& text, double& value);

} // namespace board
