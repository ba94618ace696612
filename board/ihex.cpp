/*
 * Reads Intel HEX records one line at a time and copies their data into the flash. Each record
 * passes the length and checksum tests before its type is acted on, and the base address set by
 * one record holds for the data records after it. The first error stops the load, with the data of
 * earlier records already in the flash.
 */
#include "ihex.h"

#include "record_text.h"

#include <cstdio>

namespace board {

bool load_intel_hex(const std::string& name, const std::vector<std::uint8_t>& text,
                    std::vector<std::uint8_t>& flash, std::string& error)
{
    RecordLines line(text);
    std::vector<std::uint8_t> bytes;
    std::string what;
    std::uint32_t base = 0;   // from the last type 02 or 04 record
    bool ended = false;
    auto fail = [&](const std::string& why) {
        error = name + ":" + std::to_string(line.number()) + ": " + why;
        return false;
    };
    while (line.next()) {
        if (ended)
            return fail("a record after the end-of-file record");
        if (line[0] != ':')
            return fail("not an Intel HEX record (a record starts with ':')");
        if (!line.decode_hex(1, bytes, what))
            return fail(what);
        // count, address (2), type, data, checksum
        if (bytes.size() < 5 || bytes[0] != bytes.size() - 5)
            return fail("byte count does not match the record's length");
        // The checksum makes all bytes add up to 0 modulo 256: in :0100000012ED, 0x01 + 0x12 +
        // 0xED = 0x100.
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
            // Comparing n with the room left avoids a sum that could overflow: with 0x20000 bytes
            // of flash, 2 bytes at 0x1FFFF exceed the 1 left. An empty data record passes at any
            // address.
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
            // Replaces the base rather than adding to it. Type 02 with 0x1000 and type 04 with
            // 0x0001 both give 0x10000.
            base = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) << (type == 0x02 ? 4 : 16);
            break;
        case 0x03:
        case 0x05:
            // The start address is checked for length only and then ignored.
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
        error = name + ":" + std::to_string(line.number() + 1) + ": no end-of-file record (:00000001FF)";
        return false;
    }
    return true;
}

} // namespace board
