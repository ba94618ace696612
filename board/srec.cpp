#include "srec.h"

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

// Address bytes of each record type; -1: no such type.
int address_bytes(char type)
{
    switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return -1;
    }
}

} // namespace

bool looks_like_srecords(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'S' && bytes[1] >= '0' && bytes[1] <= '9';
}

bool load_srecords(const std::string& name, const std::vector<std::uint8_t>& text,
                   std::vector<std::uint8_t>& flash, std::string& error)
{
    std::size_t pos = 0;
    unsigned line = 0;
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
        if (text[at] != 'S')
            return fail("not an S-record (a record starts with 'S')");
        if (stop - at < 2 || address_bytes(static_cast<char>(text[at + 1])) < 0)
            return fail("unknown record type");
        char type = static_cast<char>(text[at + 1]);
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = at + 2; i < stop; i += 2) {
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
        int abytes = address_bytes(type);
        if (bytes.empty() || bytes[0] != bytes.size() - 1)
            return fail("byte count does not match the record's length");
        if (bytes.size() < static_cast<std::size_t>(abytes) + 2)
            return fail("record too short for its address");
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            sum += bytes[i];
        if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "bad checksum 0x%02x (the record sums to 0x%02x)", bytes.back(),
                          static_cast<std::uint8_t>(~sum));
            return fail(buf);
        }
        if (type != '1' && type != '2' && type != '3')
            continue;   // header, count, start address
        std::uint32_t addr = 0;
        for (int i = 0; i < abytes; ++i)
            addr = addr << 8 | bytes[1 + static_cast<std::size_t>(i)];
        std::size_t first = 1 + static_cast<std::size_t>(abytes), n = bytes.size() - 1 - first;
        if (n && (addr >= flash.size() || n > flash.size() - addr)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "address 0x%06x-0x%06zx outside the flash (0x000000-0x%06zx)", addr,
                          addr + n - 1, flash.size() - 1);
            return fail(buf);
        }
        for (std::size_t i = 0; i < n; ++i)
            flash[addr + i] = bytes[first + i];
    }
    return true;
}

} // namespace board
