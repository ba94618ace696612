// Reads the listing of `h8300-hms-objdump -d`: one entry per instruction
// with its address, bytes (continuation lines joined) and text.
#pragma once

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

struct ListingEntry {
    std::uint32_t addr = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;   // "mnemonic operands", white space normalised
};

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

inline std::vector<ListingEntry> read_objdump_listing(const std::string& path)
{
    static const std::regex line_re(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$)");
    std::vector<ListingEntry> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, line_re)) continue;
        std::vector<std::uint8_t> bytes;
        std::string hex = m[2];
        for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        std::string text = normalise_space(m[3]);
        if (text.empty() && !rows.empty()) {
            rows.back().bytes.insert(rows.back().bytes.end(), bytes.begin(), bytes.end());
            continue;
        }
        ListingEntry e;
        e.addr = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
        e.bytes = bytes;
        e.text = text;
        rows.push_back(e);
    }
    return rows;
}
