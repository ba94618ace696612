/*
 * Keeps code symbols sorted by address and turns an address into a name and offset with a binary
 * search. load_bytes() empties the table, tells the format from the file's first bytes and calls
 * the matching reader; add() keeps the order that describe() relies on. with_symbol() puts what
 * describe() finds into a message.
 */
#include "symbols.h"

#include <algorithm>
#include <cstdio>

namespace board {

namespace {
constexpr std::uint32_t max_unbounded_reach = 0x10000;
}

void Symbols::add(std::uint32_t addr, std::string name, bool global, std::uint32_t end)
{
    // The C compiler's prefix: "_main" is main, "___divsi3" __divsi3.
    if (name.size() > 1 && name[0] == '_')
        name.erase(0, 1);
    auto at = std::lower_bound(entries_.begin(), entries_.end(), addr,
                               [](const Entry& e, std::uint32_t a) { return e.addr < a; });
    if (at != entries_.end() && at->addr == addr) {
        // One name per address: a global one over a local one, else the first.
        if (global && !at->global)
            *at = {addr, end, std::move(name), global};
        return;
    }
    entries_.insert(at, {addr, end, std::move(name), global});
}

std::string Symbols::describe(std::uint32_t addr) const
{
    // This finds the first symbol beyond addr, so the one before it is the last at or below addr.
    // With symbols at 0x100 and 0x200, 0x1ff belongs to the first, at +0xff.
    auto after = std::upper_bound(entries_.begin(), entries_.end(), addr,
                                  [](std::uint32_t a, const Entry& e) { return a < e.addr; });
    if (after == entries_.begin())
        return "";
    const Entry& e = *(after - 1);
    // A name without a known end (nm output) covers at most 64 KiB.
    if (addr >= e.end || (e.end == ~0u && addr - e.addr >= max_unbounded_reach))
        return "";
    if (addr == e.addr)
        return e.name;
    char off[16];
    std::snprintf(off, sizeof off, "+0x%x", addr - e.addr);
    return e.name + off;
}

// The old symbols are dropped before the new file is looked at, so a failed load leaves an empty
// table. A file that reads well but holds no code symbols counts as a failure too.
bool Symbols::load_bytes(const std::vector<std::uint8_t>& bytes, const std::string& name, std::string& error)
{
    entries_.clear();
    std::string why;
    bool ok;
    const char* kind;
    if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
        kind = "ELF file";
        ok = read_elf_symbols(bytes, *this, why);
    } else if (bytes.size() >= 2 && bytes[0] == 0x83 && bytes[1] <= 0x04) {
        kind = "COFF file";
        ok = read_coff_symbols(bytes, *this, why);
    } else {
        // Text, or nothing this reads.
        bool text = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) {
            return c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c < 0x7F);
        });
        if (!text) {
            error = name + ": not an H8 COFF or ELF program nor the output of nm";
            return false;
        }
        kind = "nm output";
        ok = read_nm_symbols(std::string(bytes.begin(), bytes.end()), *this, why);
    }
    if (ok && entries_.empty()) {
        ok = false;
        why = "no code symbols in it";
    }
    if (!ok) {
        entries_.clear();
        error = name + ": bad " + kind + ": " + why;
    }
    return ok;
}

std::string with_symbol(const std::string& text, std::uint32_t addr, const Symbols* symbols)
{
    if (!symbols)
        return text;
    std::string name = symbols->describe(addr);
    if (name.empty())
        return text;
    // The search needs the same spelling as the message, lower case and padded to six digits:
    // 0x1a0 is found only as "0x0001a0".
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%06x", addr);
    std::size_t at = text.find(hex);
    if (at == std::string::npos)
        return text;
    std::string out = text;
    out.insert(at + std::string(hex).size(), " <" + name + ">");
    return out;
}

} // namespace board
