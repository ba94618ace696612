// Code symbols of the program, for trace lines and fault messages that say
// where an address lies: "main+0x12". Read from the program itself (COFF
// from the h8300-hms tools, ELF from the h8300-elf tools) or from the output
// of nm. Only code symbols count: names in sections that hold code (nm's
// T and t), without section names and the compiler's local labels (".L9").
// The C compiler's leading underscore is dropped: "_main" is "main".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

class Symbols {
public:
    // Reads a file's bytes; false with a message naming the file (`name`)
    // when it is not a COFF or ELF program nor nm output, or is damaged.
    bool load_bytes(const std::vector<std::uint8_t>& bytes, const std::string& name, std::string& error);

    // A code symbol at `addr`, valid below `end` (the end of its section;
    // ~0u: unknown). `global`: wins over a local name at the same address.
    void add(std::uint32_t addr, std::string name, bool global, std::uint32_t end = ~0u);

    // "main+0x12", "main" at the symbol itself, "" when no symbol covers addr
    // (a name without a known end, from nm, covers at most 64 KiB).
    std::string describe(std::uint32_t addr) const;
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t addr, end;
        std::string name;
        bool global;
    };
    std::vector<Entry> entries_;   // by address, one per address
};

// The readers (false with the reason in `error`, without the file's name).
bool read_coff_symbols(const std::vector<std::uint8_t>& bytes, Symbols& out, std::string& error);
bool read_elf_symbols(const std::vector<std::uint8_t>& bytes, Symbols& out, std::string& error);
bool read_nm_symbols(const std::string& text, Symbols& out, std::string& error);

// `text` with " <main+0x12>" after the first "0x%06x" of `addr` in it (a
// halt report), or unchanged without a symbol there.
std::string with_symbol(const std::string& text, std::uint32_t addr, const Symbols* symbols);

} // namespace board
