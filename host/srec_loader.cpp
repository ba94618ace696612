// S-record loader: reads the data records S1, S2 and S3 of a file into the
// 128 KiB flash image and marks the 512-byte blocks that received data.
// Lenient on purpose: no checksum test, non-digits inside a field count as
// nothing, bytes outside the flash are dropped without a word.
#include <cstdio>
#include <cstring>
#include "fw.h"

unsigned char flash_image[flash_size];
unsigned char block_map[block_count];

// The longest S-record: type, count and 255 bytes of address, data and
// checksum. Every field a record announces lies within these characters, so
// the rest of a longer line is never looked at.
enum { record_max = 4 + 2 * 255 };
enum { chunk_size = 1 << 16 };   // bytes per read of the file

// Value of each character as a hexadecimal digit, -1 for any other.
struct hex_table {
    signed char value[256];
    constexpr hex_table() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<signed char>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = value[c - 'A' + 'a'] = static_cast<signed char>(c - 'A' + 10);
    }
};
static constexpr hex_table hex_digits;

std::uint32_t parse_hex(const char *p, int n)
{
    std::uint32_t acc = 0;
    for (int i = 0; i < n; ++i) {
        const int digit = hex_digits.value[static_cast<unsigned char>(p[i])];
        if (digit >= 0)
            acc = acc * 16 + static_cast<std::uint32_t>(digit);
    }
    return acc;
}

int store_byte(std::uint32_t address, std::uint8_t value)
{
    if (address >= flash_size)
        return -1;
    flash_image[address] = value;
    block_map[address >> 9] = 1;
    return 0;
}

// Only the characters in front of the line end belong to the fields: a
// field or data byte that the line does not hold in full is not taken.
void handle_srec_line(const char *line, int length)
{
    if (length > 0 && line[length - 1] == '\n')
        --length;
    if (length < 4 || line[0] != 'S')
        return;

    int address_digits;
    switch (line[1]) {
    case '1': address_digits = 4; break;
    case '2': address_digits = 6; break;
    case '3': address_digits = 8; break;
    default: return;
    }
    const int first_data = 4 + address_digits;
    const int data_bytes = static_cast<int>(parse_hex(line + 2, 2)) - (address_digits / 2 + 1);
    if (data_bytes <= 0 || length < first_data)
        return;

    const std::uint32_t address = parse_hex(line + 4, address_digits);
    if (address >= flash_size)
        return;                        // every byte would be dropped
    int held = (length - first_data) / 2;
    if (held > data_bytes)
        held = data_bytes;
    if (static_cast<std::uint32_t>(held) > flash_size - address)
        held = static_cast<int>(flash_size - address);
    const char *digits = line + first_data;
    for (int k = 0; k < held; ++k, digits += 2)
        store_byte(address + static_cast<std::uint32_t>(k),
                   static_cast<std::uint8_t>(parse_hex(digits, 2)));
}

// Hands one line to the handler without its line end (LF, or CR LF).
static void handle_line(const char *text, std::size_t length)
{
    if (length > 0 && text[length - 1] == '\n') {
        --length;
        if (length > 0 && text[length - 1] == '\r')
            --length;
    }
    handle_srec_line(text, static_cast<int>(length < std::size_t{record_max} ? length : std::size_t{record_max}));
}

// The file is read in chunks and every line reaches the handler whole, or
// its first record_max characters when it is longer, so memory stays the
// same for any file and a later part of a long line is never a line of its
// own.
int read_srecords(std::FILE *file)
{
    static char chunk[chunk_size];
    static char carried[record_max + 2]; // a line that runs over a chunk's end
    std::size_t kept = 0;                // characters of it in carried
    bool open_line = false;              // a line is being carried
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0)
            break;
        const char *p = chunk;
        const char *const end = chunk + got;
        while (p < end) {
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char *const stop = lf != nullptr ? lf + 1 : end;
            if (!open_line && lf != nullptr) {
                handle_line(p, static_cast<std::size_t>(stop - p));
            } else {
                const std::size_t room = sizeof carried - kept;
                const std::size_t n = static_cast<std::size_t>(stop - p);
                std::memcpy(carried + kept, p, n < room ? n : room);
                kept += n < room ? n : room;
                open_line = true;
                if (lf != nullptr) {
                    handle_line(carried, kept);  // an overlong one without its end
                    kept = 0;
                    open_line = false;
                }
            }
            p = stop;
        }
    }
    if (std::ferror(file))
        return -1;
    if (open_line)
        handle_line(carried, kept);      // a last line without line end
    return 0;
}

void load_srecords(const char *path)
{
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr)
        fail_run("%s: '%s' not found\n", program_name, path);
    std::memset(flash_image, 0xFF, sizeof flash_image);
    const int result = read_srecords(file);
    std::fclose(file);
    // Flashing a part of the file and reporting success would hide lost data.
    if (result != 0)
        fail_run("%s: '%s' read error\n", program_name, path);
}
