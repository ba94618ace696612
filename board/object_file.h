// The loadable contents of H8/300H executables: COFF as Debian's h8300-hms
// linker writes it, and 32-bit big-endian ELF (machine H8/300) as the
// h8300-elf linker does. Read strictly: every header, table and section
// must lie inside the file, and every byte that is loaded must fall inside
// the flash; an error names the section (or header) that is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

bool looks_like_coff(const std::vector<std::uint8_t>& bytes);
bool looks_like_elf(const std::vector<std::uint8_t>& bytes);

// Writes the loadable sections (COFF: text and data sections at their load
// address; ELF: PT_LOAD segments at their physical address) into `flash`.
// On an error returns false with "NAME: what" in `error`.
bool load_coff(const std::string& name, const std::vector<std::uint8_t>& file,
               std::vector<std::uint8_t>& flash, std::string& error);
bool load_elf(const std::string& name, const std::vector<std::uint8_t>& file,
              std::vector<std::uint8_t>& flash, std::string& error);

} // namespace board
