// The symbol tables of an H8 ELF program (32-bit, big-endian, EM_H8_300
// and its relatives, as the h8300-elf tools write it).
#include "byte_reader.h"
#include "symbols.h"

namespace board {

namespace {
constexpr std::uint32_t sht_symtab = 2, shf_execinstr = 0x4;
constexpr std::uint16_t shn_abs = 0xFFF1, shn_loreserve = 0xFF00;
constexpr std::uint8_t stt_notype = 0, stt_func = 2, stb_local = 0;
constexpr std::uint16_t em_h8_300 = 46, em_h8_500 = 49;
} // namespace

// Reads the section headers into sec, then walks each symbol table with the string table it links
// to, adding the named code symbols to out. An error ends the walk at once; symbols added before
// it stay in out.
bool read_elf_symbols(const std::vector<std::uint8_t>& bytes, Symbols& out, std::string& error)
{
    ByteReader r{bytes};
    if (!r.has(0, 52)) {
        error = "shorter than an ELF header";
        return false;
    }
    if (r.u8(4) != 1 || r.u8(5) != 2) {
        error = "not a 32-bit big-endian ELF file (an H8 program is one)";
        return false;
    }
    std::uint16_t machine = r.u16(18);
    // Takes 46, 47 and 48: the upper bound itself is excluded.
    if (machine < em_h8_300 || machine >= em_h8_500) {
        error = "machine " + std::to_string(machine) + " is not an H8/300";
        return false;
    }
    std::uint32_t shoff = r.u32(32);
    std::uint16_t shentsize = r.u16(46), shnum = r.u16(48);
    if (shnum == 0) {
        error = "no section headers, so no symbol table";
        return false;
    }
    // Headers may be longer than the 40 bytes read here, so the loop below steps by shentsize;
    // shorter ones are refused.
    if (shentsize < 40 || !r.has(shoff, std::uint64_t(shnum) * shentsize)) {
        error = "its " + std::to_string(shnum) + " section headers do not fit in the file";
        return false;
    }
    struct Section {
        std::uint32_t type, flags, addr, offset, size, link, entsize;
    };
    std::vector<Section> sec;
    for (unsigned i = 0; i < shnum; ++i) {
        std::uint64_t h = shoff + std::uint64_t(i) * shentsize;
        sec.push_back({r.u32(h + 4), r.u32(h + 8), r.u32(h + 12), r.u32(h + 16), r.u32(h + 20), r.u32(h + 24),
                       r.u32(h + 36)});
    }
    bool found = false;
    for (const Section& t : sec) {
        if (t.type != sht_symtab)
            continue;
        found = true;
        if (t.entsize != 16 || t.size % 16 || !r.has(t.offset, t.size)) {
            error = "its symbol table does not fit in the file or has entries of a wrong size";
            return false;
        }
        // link is a section index from the file, so it is checked before it picks the string table
        // out of sec.
        if (t.link >= shnum || !r.has(sec[t.link].offset, sec[t.link].size)) {
            error = "the string table of its symbols does not fit in the file";
            return false;
        }
        const Section& str = sec[t.link];
        for (std::uint32_t at = t.offset + 16; at < t.offset + t.size; at += 16) {   // entry 0 is empty
            std::uint32_t name_off = r.u32(at), value = r.u32(at + 4);
            std::uint8_t info = r.u8(at + 12);
            std::uint16_t shndx = r.u16(at + 14);
            std::string name;
            // A name must start inside its string table and also meet its NUL there; c_string()
            // returns false when it reaches the end first.
            if (name_off >= str.size ||
                !r.c_string(std::uint64_t(str.offset) + name_off, std::uint64_t(str.offset) + str.size, name)) {
                error = "a symbol's name lies outside its string table";
                return false;
            }
            // The low four bits give the type and the high four the binding: 0x12 is a global
            // function (type 2, binding 1).
            unsigned type = info & 0xF;
            bool global = (info >> 4) != stb_local;
            // Symbols of other types leave here, before their section index is looked at, so an
            // odd index on one of them is no error.
            if (name.empty() || name[0] == '.' || (type != stt_func && type != stt_notype))
                continue;
            // Comes before the test for reserved indexes, which 0xFFF1 would also meet. Such a
            // symbol has no section, so no end address is passed.
            if (shndx == shn_abs && type == stt_func) {
                out.add(value, name, global);   // added by hand to a converted image
                continue;
            }
            // Index 0 marks an undefined symbol, and the indexes from 0xFF00 up are reserved and
            // name no section header.
            if (shndx == 0 || shndx >= shn_loreserve)
                continue;
            if (shndx >= shnum) {
                error = "symbol '" + name + "' lies in section " + std::to_string(shndx) + " of " +
                        std::to_string(shnum);
                return false;
            }
            const Section& s = sec[shndx];
            if (s.flags & shf_execinstr)
                out.add(value, name, global, s.addr + s.size);
        }
    }
    if (!found) {
        error = "no symbol table (stripped)";
        return false;
    }
    return true;
}

} // namespace board
