/*
 * Turns S-record text into bytes of a flash image, record by record. Each line is decoded to
 * binary and its count, length and checksum are tested before its type decides whether it carries
 * data. Records are stored as they are read, so those ahead of a bad line stay in the image when
 * loading stops.
 */
#include "srec.h"

#include "record_text.h"

#include <cstdio>

namespace board {

namespace {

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
    RecordLines line(text);
    std::vector<std::uint8_t> bytes;
    std::string what;
    // Returns false so that a check can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        error = name + ":" + std::to_string(line.number()) + ": " + why;
        return false;
    };
    while (line.next()) {
        if (line[0] != 'S')
            return fail("not an S-record (a record starts with 'S')");
        if (line.length() < 2 || address_bytes(static_cast<char>(line[1])) < 0)
            return fail("unknown record type");
        char type = static_cast<char>(line[1]);
        if (!line.decode_hex(2, bytes, what))
            return fail(what);
        int abytes = address_bytes(type);
        // The count covers address, data and checksum but not itself: S10500001234B4 decodes to
        // six bytes and its count is 5.
        if (bytes.empty() || bytes[0] != bytes.size() - 1)
            return fail("byte count does not match the record's length");
        if (bytes.size() < static_cast<std::size_t>(abytes) + 2)
            return fail("record too short for its address");
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            sum += bytes[i];
        // The checksum is the complement of the sum's low byte: 05+00+00+12+34 gives 0x4B, so B4
        // is expected.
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
        // Data lies between address and checksum: six bytes with a two-byte address give first = 3
        // and n = 2.
        std::size_t first = 1 + static_cast<std::size_t>(abytes), n = bytes.size() - 1 - first;
        // Comparing n with the room left avoids overflow in addr + n; the test before it keeps the
        // subtraction from wrapping. A record without data passes at any address.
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
