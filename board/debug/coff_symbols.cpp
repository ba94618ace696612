// The symbol table of an H8/300H COFF program (the h8300-hms tools' format,
// big-endian): file header, section headers, 18-byte symbol entries with
// their auxiliary entries, and the string table after them.
#include "byte_reader.h"
#include "symbols.h"

#include <cstdio>

namespace board {

namespace {
constexpr std::uint32_t file_header_size = 20, section_header_size = 40, symbol_size = 18;
constexpr std::uint32_t styp_text = 0x20;
// Storage classes of the names that are places in code.
constexpr std::uint8_t c_ext = 2, c_stat = 3, c_label = 6;

std::string hex(std::uint64_t v)
{
    char b[24];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}
} // namespace

// The ByteReader getters do not check their offsets, so each table's extent is tested with has()
// before anything in it is read. Symbols go to out as the walk meets them: when a later entry
// fails, those before it have been added already.
bool read_coff_symbols(const std::vector<std::uint8_t>& bytes, Symbols& out, std::string& error)
{
    ByteReader r{bytes};
    if (!r.has(0, file_header_size)) {
        error = "shorter than a COFF file header";
        return false;
    }
    std::uint16_t sections = r.u16(2);
    std::uint32_t symptr = r.u32(8), nsyms = r.u32(12);
    std::uint16_t opthdr = r.u16(16);
    // The section headers start after the optional header, whose size varies: 28 bytes of it put
    // them at 20 + 28 = 48.
    std::uint64_t shoff = file_header_size + std::uint64_t(opthdr);
    if (!r.has(shoff, std::uint64_t(sections) * section_header_size)) {
        error = "its " + std::to_string(sections) + " section headers run past the end of the file";
        return false;
    }
    struct Section {
        std::uint32_t addr, size, flags;
    };
    std::vector<Section> sec;
    for (unsigned i = 0; i < sections; ++i) {
        std::uint64_t h = shoff + std::uint64_t(i) * section_header_size;
        sec.push_back({r.u32(h + 12), r.u32(h + 16), r.u32(h + 36)});
    }
    if (nsyms == 0 || symptr == 0) {
        error = "no symbol table (stripped)";
        return false;
    }
    std::uint64_t table_size = std::uint64_t(nsyms) * symbol_size;
    if (!r.has(symptr, table_size)) {
        error = "its symbol table (" + std::to_string(nsyms) + " entries at " + hex(symptr) +
                ") runs past the end of the file";
        return false;
    }
    std::uint64_t strings = symptr + table_size;
    std::uint64_t strings_size = 0;
    // The string table's size field counts its own 4 bytes, so less than 4 is an error. Without
    // room for that field strings_size stays 0, and then a long name fails below on any offset.
    if (r.has(strings, 4)) {
        strings_size = r.u32(strings);
        if (strings_size < 4 || !r.has(strings, strings_size)) {
            error = "its string table (" + hex(strings_size) + " bytes) does not fit in the file";
            return false;
        }
    }
    for (std::uint32_t i = 0; i < nsyms; ++i) {
        std::uint64_t e = symptr + std::uint64_t(i) * symbol_size;
        std::uint8_t numaux = r.u8(e + 17);
        // Auxiliary entries follow their symbol and are counted in nsyms: of 10 entries, symbol 8
        // may have 1 (8 + 1 = 9) but not 2. This also keeps the skip below from wrapping i.
        if (i + std::uint64_t(numaux) >= nsyms) {
            error = "symbol " + std::to_string(i) + " has auxiliary entries past the end of the table";
            return false;
        }
        std::string name;
        // Four zero bytes mean a long name, kept in the string table at an offset counted from the
        // size field; hence offsets below 4 are refused.
        if (r.u32(e) == 0) {
            std::uint32_t off = r.u32(e + 4);
            if (off < 4 || off >= strings_size || !r.c_string(strings + off, strings + strings_size, name)) {
                error = "symbol " + std::to_string(i) + " names offset " + hex(off) + " outside the string table";
                return false;
            }
        } else {
            for (unsigned k = 0; k < 8 && r.u8(e + k); ++k)
                name += static_cast<char>(r.u8(e + k));
        }
        std::uint32_t value = r.u32(e + 8);
        // Signed, because sections count from 1, and zero and the negative numbers stand for
        // symbols that lie in no section.
        auto scnum = static_cast<std::int16_t>(r.u16(e + 12));
        std::uint8_t sclass = r.u8(e + 16);
        // Done before the continue statements below, so that the loop does not take an auxiliary
        // entry for a symbol.
        i += numaux;
        if (scnum > 0 && static_cast<unsigned>(scnum) > sections) {
            error = "symbol '" + name + "' lies in section " + std::to_string(scnum) + " of " +
                    std::to_string(sections);
            return false;
        }
        if (scnum <= 0 || (sclass != c_ext && sclass != c_stat && sclass != c_label))
            continue;
        const Section& s = sec[static_cast<unsigned>(scnum) - 1];
        if (!(s.flags & styp_text) || name.empty() || name[0] == '.')
            continue;
        out.add(value, name, sclass == c_ext, s.addr + s.size);
    }
    return true;
}

} // namespace board
