// S-record loader: reads the data records S1, S2 and S3 of a file into the
// 128 KiB flash image and marks the 512-byte blocks that received data.
// Lenient on purpose: no checksum test, non-digits inside a field count as
// nothing, bytes outside the flash are dropped without a word.
#include <cstdio>
#include <cstring>
#include "fw.h"

unsigned char flash_image[flash_size];
unsigned char block_map[block_count];

enum { piece_max = 254 };   // characters per read of a line

std::uint32_t parse_hex(const char *p, int n)
{
    std::uint32_t acc = 0;
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= '0' && c <= '9')
            acc = acc * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            acc = acc * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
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
    int held = (length - first_data) / 2;
    if (held > data_bytes)
        held = data_bytes;
    for (int k = 0; k < held; ++k) {
        // An address that wraps past 0xFFFFFFFF lies above the flash too.
        const std::uint32_t a = address + static_cast<std::uint32_t>(k);
        if (a < address)
            break;
        store_byte(a, static_cast<std::uint8_t>(parse_hex(line + first_data + 2 * k, 2)));
    }
}

// One read of a line: the characters up to and including the next line end,
// at most piece_max of them. Returns their number, 0 at the end of the file,
// -1 when the read failed. CR LF is delivered as LF (where the runtime's
// text mode has done so already, this finds no CR LF left).
static int read_piece(std::FILE *file, char *piece)
{
    int n = 0;
    while (n < piece_max) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = std::getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        piece[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (std::ferror(file))
        return -1;
    return n;
}

int read_srecords(std::FILE *file)
{
    char piece[piece_max];
    int n;
    while ((n = read_piece(file, piece)) > 0)
        handle_srec_line(piece, n);
    return n < 0 ? -1 : 0;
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
