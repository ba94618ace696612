#include "ihex.h"

#include <cstdio>

namespace board {

namespace {

int hex_value(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool load_intel_hex(const std::string& name, const std::vector<std::uint8_t>& text,
                    std::vector<std::uint8_t>& flash, std::string& error)
{
    std::size_t pos = 0;
    unsigned line = 0;
    std::uint32_t base = 0;   // from the last type 02 or 04 record
    bool ended = false;
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    while (pos < text.size()) {
        ++line;
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n')
            ++end;
        std::size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r')
            --stop;
        std::size_t at = pos;
        pos = end + 1;
        if (stop == at)
            continue;   // a blank line
        if (ended)
            return fail("a record after the end-of-file record");
        if (text[at] != ':')
            return fail("not an Intel HEX record (a record starts with ':')");
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = at + 1; i < stop; i += 2) {
            if (i + 1 >= stop)
                return fail("odd number of hex digits");
            int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
            if (hi < 0 || lo < 0) {
                std::size_t bad = hi < 0 ? i : i + 1;
                return fail(std::string("bad hex digit '") + static_cast<char>(text[bad]) + "' in column " +
                            std::to_string(bad - at + 1));
            }
            bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
        // count, address (2), type, data, checksum
        if (bytes.size() < 5 || bytes[0] != bytes.size() - 5)
            return fail("byte count does not match the record's length");
        unsigned sum = 0;
        for (std::uint8_t b : bytes)
            sum += b;
        if ((sum & 0xFF) != 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "bad checksum 0x%02x (the record sums to 0x%02x)", bytes.back(),
                          static_cast<std::uint8_t>(bytes.back() - sum));
            return fail(buf);
        }
        const std::size_t n = bytes[0];
        const std::uint32_t offset = static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
        const std::uint8_t type = bytes[3];
        const std::uint8_t* data = bytes.data() + 4;
        switch (type) {
        case 0x00: {
            const std::uint32_t addr = base + offset;
            if (n && (addr >= flash.size() || n > flash.size() - addr)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "address 0x%06x-0x%06zx outside the flash (0x000000-0x%06zx)",
                              addr, addr + n - 1, flash.size() - 1);
                return fail(buf);
            }
            for (std::size_t i = 0; i < n; ++i)
                flash[addr + i] = data[i];
            break;
        }
        case 0x01:
            if (n != 0)
                return fail("end-of-file record with data");
            ended = true;
            break;
        case 0x02:
        case 0x04:
            if (n != 2)
                return fail("extended address record without 2 data bytes");
            base = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) << (type == 0x02 ? 4 : 16);
            break;
        case 0x03:
        case 0x05:
            if (n != 4)
                return fail("start address record without 4 data bytes");
            break;
        default: {
            char buf[48];
            std::snprintf(buf, sizeof buf, "unknown record type 0x%02x", type);
            return fail(buf);
        }
        }
    }
    if (!ended) {
        ++line;
        return fail("no end-of-file record (:00000001FF)");
    }
    return true;
}

} // namespace board
