// Symbols from the output of nm: "ADDRESS TYPE NAME" a line (or, with nm -S,
// "ADDRESS SIZE TYPE NAME"); undefined names ("U NAME") have no address.
// Code symbols are types T and t.
#include "symbols.h"

#include <cctype>
#include <sstream>

namespace board {

namespace {
// Takes 1 to 16 digits, which always fit in 64 bits. Values beyond 24 bits pass here, so that the
// caller can refuse them with a message of their own. After a bad digit v holds only part of the
// number.
bool parse_hex(const std::string& s, std::uint64_t& v)
{
    if (s.empty() || s.size() > 16)
        return false;
    v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 16 + static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                    ? c - '0'
                                                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return true;
}
} // namespace

// Stops at the first bad line. Symbols added before it stay in out; load_bytes() clears them when
// this fails.
bool read_nm_symbols(const std::string& text, Symbols& out, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    // Blank lines are counted too, so the number in a message matches the line in the file.
    for (unsigned number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.empty())
            continue;
        std::uint64_t addr = 0, size = 0;
        bool ok = false;
        std::string type, name;
        if (f.size() == 2 && f[0].size() == 1) {   // undefined: no address
            ok = f[0] == "U" || f[0] == "w" || f[0] == "v";
            // name stays empty in this form, which keeps the line from being added below.
            type = f[0];
        } else if (f.size() == 3 && f[1].size() == 1) {
            ok = parse_hex(f[0], addr);
            type = f[1];
            name = f[2];
        } else if (f.size() == 4 && f[2].size() == 1) {
            ok = parse_hex(f[0], addr) && parse_hex(f[1], size);
            type = f[2];
            name = f[3];
        }
        if (!ok || (!std::isalpha(static_cast<unsigned char>(type[0])) && type != "?" && type != "-")) {
            error = "line " + std::to_string(number) + " is not \"ADDRESS TYPE NAME\": '" + line.substr(0, 60) + "'";
            return false;
        }
        if (addr > 0xFFFFFF) {
            error = "line " + std::to_string(number) + ": address 0x" + f[0] + " is beyond 24 bits";
            return false;
        }
        // An address of 0x100 with size 0x20 gives the end 0x120. A missing or zero size is passed
        // on as ~0u, an unknown end. Data symbols and names that start with '.' are read but not
        // kept.
        if ((type == "T" || type == "t") && !name.empty() && name[0] != '.')
            out.add(static_cast<std::uint32_t>(addr), name, type == "T",
                    size ? static_cast<std::uint32_t>(addr + size) : ~0u);
    }
    return true;
}

} // namespace board
