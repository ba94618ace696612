#include "flash_input.h"

#include "board_files.h"
#include "ihex.h"
#include "object_file.h"
#include "srec.h"

#include <algorithm>
#include <sys/stat.h>

namespace board {

namespace {

// Larger than any program for 128 KiB of flash, debug information included;
// the limit keeps a wrong file from being read whole.
constexpr std::size_t largest_input = 64u << 20;

// Text of records: printable characters, tabs and line ends only. A flash
// image holds code and data and has other bytes, so an image that happens
// to start with "S1" or ":" is still taken as an image.
bool is_record_text(const std::vector<std::uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) {
        return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
    });
}

// The first character that is not a line end.
std::uint8_t first_character(const std::vector<std::uint8_t>& bytes)
{
    for (std::uint8_t c : bytes)
        if (c != '\n' && c != '\r')
            return c;
    return 0;
}

} // namespace

int read_flash_input(const std::string& path, std::vector<std::uint8_t>& flash, std::string& error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > largest_input) {
        error = path + " is too large for a program (" + std::to_string(st.st_size) + " bytes)";
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    FileStatus status = read_input_file(path, bytes);
    if (status != FileStatus::ok) {
        error = file_message(status, path);
        return status == FileStatus::cannot_open ? 1 : 2;
    }
    std::fill(flash.begin(), flash.end(), 0xFF);
    const bool text = is_record_text(bytes);
    bool ok = true;
    if (text && looks_like_srecords(bytes))
        ok = load_srecords(path, bytes, flash, error);
    else if (text && first_character(bytes) == ':')
        ok = load_intel_hex(path, bytes, flash, error);
    else if (looks_like_elf(bytes))
        ok = load_elf(path, bytes, flash, error);
    else if (looks_like_coff(bytes) && bytes.size() != flash.size())
        ok = load_coff(path, bytes, flash, error);
    else if (bytes.size() == flash.size())
        std::copy(bytes.begin(), bytes.end(), flash.begin());
    else {
        error = path + " holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(flash.size()) +
                ", and is no S-record, Intel HEX, COFF or ELF program";
        return 2;
    }
    return ok ? 0 : 2;
}

} // namespace board
