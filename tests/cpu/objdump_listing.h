// Reads the listing of `h8300-hms-objdump -d`: one entry per instruction
// with its address, bytes (continuation lines joined) and text.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// One instruction; addr is that of its first line, even when continuation lines added bytes.
struct ListingEntry {
    std::uint32_t addr = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;   // "mnemonic operands", white space normalised
};

// A blank is only noted, and written when the next other character arrives. Runs therefore shrink
// to one space, and leading and trailing blanks vanish.
inline std::string normalise_space(const std::string& s)
{
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Lower case only, so a capital letter ends a run of digits.
inline bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "  1004:\t6e 2b 12 34 \tmov.b\t@(0x1234:16,er2),r3l" and continuation
// lines "  1008:\t34 56 " that carry more bytes of the same instruction.
inline std::vector<ListingEntry> read_objdump_listing(const std::string& path)
{
    std::vector<ListingEntry> rows;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l)) {
        std::size_t i = 0;
        while (i < l.size() && l[i] == ' ') ++i;
        std::size_t a0 = i;
        while (i < l.size() && is_hex_digit(l[i])) ++i;
        // Only lines of the shape "hex digits, colon, tab" go on; a label line such as "00001000
        // <_start>:" has a space after the digits and is skipped.
        if (i == a0 || i + 1 >= l.size() || l[i] != ':' || l[i + 1] != '\t') continue;
        std::uint32_t addr = static_cast<std::uint32_t>(std::stoul(l.substr(a0, i - a0), nullptr, 16));
        i += 2;
        std::vector<std::uint8_t> bytes;
        while (i + 2 < l.size() + 1 && i + 1 < l.size() && is_hex_digit(l[i]) && is_hex_digit(l[i + 1]) &&
               (i + 2 == l.size() || l[i + 2] == ' ')) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(l.substr(i, 2), nullptr, 16)));
            // Steps over the pair and its space. After a pair that ends the line, i is one past
            // the size, so the text below is taken only if i is still inside.
            i += 3;
        }
        if (bytes.empty()) continue;
        std::string text = i < l.size() ? normalise_space(l.substr(i)) : "";
        // No text means a continuation: "1004: 6e 2b 12 34" followed by "1008: 34 56" gives one
        // entry at 0x1004 with six bytes.
        if (text.empty() && !rows.empty()) {
            rows.back().bytes.insert(rows.back().bytes.end(), bytes.begin(), bytes.end());
            continue;
        }
        ListingEntry e;
        e.addr = addr;
        e.bytes = bytes;
        e.text = text;
        rows.push_back(e);
    }
    return rows;
}
