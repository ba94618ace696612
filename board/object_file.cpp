/*
 * Recognises COFF and ELF programs by their first bytes and copies their loadable parts into a
 * flash image. Both loaders work alike: they check the file header, then that the whole header
 * table lies in the file, then walk the table and hand each part that has bytes to place(), which
 * checks both ends of the copy. Parts are copied as they are met, so after an error the flash may
 * already hold the earlier ones, and flash bytes that no part covers keep their old contents.
 */
#include "object_file.h"

#include <cstdio>
#include <cstring>

namespace board {

namespace {

// COFF magic numbers of the H8 family (H8/300, H8/300H, H8S).
constexpr std::uint16_t coff_magic_h8300 = 0x8300, coff_magic_h8300h = 0x8301, coff_magic_h8s = 0x8302;
constexpr std::size_t coff_file_header = 20, coff_section_header = 40;
// Section flags of sections that have no bytes to load.
constexpr std::uint32_t styp_dsect = 0x01, styp_noload = 0x02, styp_bss = 0x80, styp_info = 0x200;

constexpr std::uint16_t em_h8_300 = 46;
constexpr std::uint32_t pt_load = 1;

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted
    // by 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Whether [offset, offset + size) lies inside a file of `length` bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::size_t length)
{
    // The subtraction comes after the first test, so nothing can wrap as offset + size could. With
    // length 100 and offset 90, size 10 fits and 11 does not.
    return offset <= length && size <= length - offset;
}

std::string hex6(std::uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%06llx", static_cast<unsigned long long>(v));
    return buf;
}

// Copies `size` bytes at file offset `offset` to flash address `addr`.
bool place(const std::string& what, const std::vector<std::uint8_t>& file, std::uint64_t offset,
           std::uint64_t size, std::uint64_t addr, std::vector<std::uint8_t>& flash, std::string& error)
{
    if (!inside(offset, size, file.size())) {
        error = what + ": its bytes lie outside the file";
        return false;
    }
    // addr must be below the flash size before the subtraction, or the difference would wrap. In a
    // flash of 0x20000 bytes, address 0x1FFF0 has room for 0x10 bytes, not for 0x11. Both loaders
    // skip empty parts, so size - 1 in the message starts from at least 1.
    if (addr >= flash.size() || size > flash.size() - addr) {
        error = what + ": address " + hex6(addr) + "-" + hex6(addr + size - 1) + " outside the flash (0x000000-" +
                hex6(flash.size() - 1) + ")";
        return false;
    }
    std::memcpy(flash.data() + addr, file.data() + offset, size);
    return true;
}

} // namespace

bool looks_like_coff(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 2)
        return false;
    std::uint16_t magic = be16(bytes.data());
    return magic == coff_magic_h8300 || magic == coff_magic_h8300h || magic == coff_magic_h8s;
}

bool looks_like_elf(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

bool load_coff(const std::string& name, const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& flash,
               std::string& error)
{
    if (file.size() < coff_file_header) {
        error = name + ": COFF file header cut short";
        return false;
    }
    // looks_like_coff accepts this magic as well; the refusal comes here, where the message can
    // say how to link the program instead.
    if (be16(file.data()) == coff_magic_h8300) {
        error = name + ": a COFF program for the plain H8/300 (link it for the H8/300H, with -mh)";
        return false;
    }
    const std::size_t sections = be16(file.data() + 2);
    const std::size_t optional = be16(file.data() + 16);
    // The section table follows the optional header, whose length the file header gives: 28
    // optional bytes put it at 20 + 28 = 48.
    const std::uint64_t table = coff_file_header + optional;
    // One check covers the whole table, so the loop can read every header without testing again.
    if (!inside(table, std::uint64_t(sections) * coff_section_header, file.size())) {
        error = name + ": COFF section table outside the file";
        return false;
    }
    for (std::size_t i = 0; i < sections; ++i) {
        const std::uint8_t* h = file.data() + table + i * coff_section_header;
        char raw[9] = {};
        std::memcpy(raw, h, 8);   // a name of 8 characters has no NUL
        const std::string what = name + ": section " + (raw[0] ? raw : "#" + std::to_string(i + 1));
        const std::uint32_t load_address = be32(h + 8), size = be32(h + 16), offset = be32(h + 20);
        const std::uint32_t flags = be32(h + 36);
        // A section without file bytes has nothing to copy. Its address may well lie in RAM, as
        // for .bss, and place() would refuse it as outside the flash.
        if (size == 0 || offset == 0 || (flags & (styp_dsect | styp_noload | styp_bss | styp_info)))
            continue;
        if (!place(what, file, offset, size, load_address, flash, error))
            return false;
    }
    return true;
}

bool load_elf(const std::string& name, const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& flash,
              std::string& error)
{
    if (file.size() < 52) {
        error = name + ": ELF header cut short";
        return false;
    }
    if (file[4] != 1 || file[5] != 2) {
        error = name + ": not a 32-bit big-endian ELF file";
        return false;
    }
    const std::uint8_t* h = file.data();
    if (be16(h + 18) != em_h8_300) {
        error = name + ": an ELF file for machine " + std::to_string(be16(h + 18)) + ", not the H8/300H";
        return false;
    }
    const std::uint32_t phoff = be32(h + 28);
    const std::size_t phentsize = be16(h + 42), phnum = be16(h + 44);
    if (phnum == 0) {
        error = name + ": no program headers (not an executable)";
        return false;
    }
    // An entry may be longer than the 32 bytes of the standard layout, so the loop steps by
    // phentsize. Two entries of 32 bytes at offset 52 need a file of at least 116 bytes.
    if (phentsize < 32 || !inside(phoff, std::uint64_t(phentsize) * phnum, file.size())) {
        error = name + ": program header table outside the file";
        return false;
    }
    for (std::size_t i = 0; i < phnum; ++i) {
        const std::uint8_t* p = h + phoff + i * phentsize;
        if (be32(p) != pt_load)
            continue;
        // The physical address is where the bytes are stored. Initialised data that runs in RAM
        // has its virtual address there, but its initial values belong in flash.
        const std::uint32_t offset = be32(p + 4), paddr = be32(p + 12), filesz = be32(p + 16);
        if (filesz == 0)
            continue;
        if (!place(name + ": segment " + std::to_string(i + 1), file, offset, filesz, paddr, flash, error))
            return false;
    }
    return true;
}

} // namespace board
