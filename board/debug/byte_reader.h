// Bounds-checked big-endian reads from a file's bytes, for the symbol
// table readers: a field past the end of the file is an error, not a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

struct ByteReader {
    const std::vector<std::uint8_t>& bytes;

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }
    // Callers check has() first.
    std::uint8_t u8(std::uint64_t at) const { return bytes[at]; }
    std::uint16_t u16(std::uint64_t at) const
    {
        return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
               std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
    // A NUL-terminated string starting at `at` and ending before `limit`.
    bool c_string(std::uint64_t at, std::uint64_t limit, std::string& out) const
    {
        if (limit > bytes.size())
            limit = bytes.size();
        out.clear();
        for (std::uint64_t i = at; i < limit; ++i) {
            if (!bytes[i])
                return true;
            out += static_cast<char>(bytes[i]);
        }
        return false;
    }
};

} // namespace board
