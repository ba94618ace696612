// Fuzz target for the S-record loader: the input is handed to the line
// handler as one line of exactly its length, so that a read past the
// characters shows, and read as a whole file through the loader's own
// reading twice: from the start of the file and placed across the end of
// the loader's first read of the file. Lines of any length must load the
// same wherever they lie in the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "fw.h"

// In fuzz_check.cpp, built without instrumentation: it scans the whole
// image after every input.
void check_tables();

namespace {

enum { file_chunk = 1 << 16 };   // what the loader reads of a file at a time

unsigned char first_image[flash_size];
unsigned char first_map[block_count];

void clear_tables()
{
    // The last run left only its marked blocks changed (check_tables).
    for (int b = 0; b < block_count; ++b)
        if (block_map[b] != 0)
            std::memset(flash_image + b * block_size, 0xFF, block_size);
    std::memset(block_map, 0, sizeof block_map);
}

void read_file(const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = fmemopen(const_cast<std::uint8_t *>(data), size, "r");
    if (file == nullptr)
        return;
    if (read_srecords(file) != 0)
        std::abort();   // a stream in memory cannot fail
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::memset(flash_image, 0xFF, sizeof flash_image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    clear_tables();
    handle_srec_line(reinterpret_cast<const char *>(data), static_cast<int>(size));
    check_tables();
    if (size == 0)
        return 0;

    clear_tables();
    read_file(data, size);
    check_tables();
    std::memcpy(first_image, flash_image, sizeof first_image);
    std::memcpy(first_map, block_map, sizeof first_map);

    // A comment line in front, so that the middle of the input meets the
    // end of the first read of the file.
    const std::size_t lead = size / 2 < file_chunk ? file_chunk - size / 2 : 1;
    std::vector<std::uint8_t> shifted(lead, '#');
    shifted.back() = '\n';
    shifted.insert(shifted.end(), data, data + size);
    clear_tables();
    read_file(shifted.data(), shifted.size());
    if (std::memcmp(first_map, block_map, sizeof first_map) != 0 ||
        std::memcmp(first_image, flash_image, sizeof first_image) != 0)
        std::abort();   // a line loaded differently across a chunk's end
    return 0;
}
