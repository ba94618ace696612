/*
 * Turns objdump text into a list of instructions and a map of symbols, trying each line first as
 * code and then as a symbol. Lines that fit neither are passed over. Line order matters, because a
 * continuation line extends the instruction read before it.
 */
#include "listing.h"

#include <fstream>
#include <sstream>

namespace {

// "  fff300:\t7a 03 00 ff \tmov.l\t#0xfff300,er3"; a long instruction goes on
// in a line that has only an address and bytes.
bool parse_code_line(const std::string &line, listing &out)
{
    const std::size_t colon = line.find(":\t");
    if (colon == std::string::npos || line.rfind("  ", 0) != 0)
        return false;
    std::uint32_t address = 0;
    // stoul throws when no hex number stands before the colon; such a line is then not code.
    try {
        address = static_cast<std::uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    } catch (...) {
        return false;
    }
    const std::string rest = line.substr(colon + 2);
    const std::size_t tab = rest.find('\t');
    std::istringstream hex(rest.substr(0, tab));
    std::vector<unsigned char> bytes;
    std::string pair;
    while (hex >> pair)
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    // Without a second tab the line holds only bytes, which join the previous instruction. That
    // one keeps its first address, and the continuation's own address is not stored.
    if (tab == std::string::npos) {
        if (out.instructions.empty())
            return false;
        auto &last = out.instructions.back().bytes;
        last.insert(last.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::string text = rest.substr(tab + 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    // "mov.l\t#0xfff300,er3" is stored as "mov.l #0xfff300,er3".
    for (char &c : text)
        if (c == '\t')
            c = ' ';
    out.instructions.push_back({address, bytes, text});
    return true;
}

// "[  2](sec  1)(fl 0x00)(ty   0)(scl   6) (nx 0) 0x00fff326 receive"
void parse_symbol_line(const std::string &line, listing &out)
{
    if (line.rfind("[", 0) != 0 || line.find("(sec  1)") == std::string::npos)
        return;
    // After the last ')' come the value and the name, so the sample line stores 0xfff326 under
    // "receive". A repeated name keeps the later value.
    std::istringstream words(line.substr(line.rfind(')') + 1));
    std::string value, name;
    if (words >> value >> name && value.rfind("0x", 0) == 0)
        out.symbols[name] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
}

} // namespace

listing read_listing(const std::string &path)
{
    listing out;
    std::ifstream in(path);
    if (!in)
        return out;
    std::string line;
    while (std::getline(in, line)) {
        if (!parse_code_line(line, out))
            parse_symbol_line(line, out);
    }
    out.loaded = !out.instructions.empty();
    return out;
}
