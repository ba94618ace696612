// Fuzz target for the S-record loader: the input is read as a whole file
// through the loader's own reading, and handed to the line handler as one
// read of exactly its length, so that a read past the characters shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fw.h"

// In fuzz_check.cpp, built without instrumentation: it scans the whole
// image after every input.
void check_tables();

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::memset(flash_image, 0xFF, sizeof flash_image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The last run left only its marked blocks changed (check_tables).
    for (int b = 0; b < block_count; ++b)
        if (block_map[b] != 0)
            std::memset(flash_image + b * block_size, 0xFF, block_size);
    std::memset(block_map, 0, sizeof block_map);

    handle_srec_line(reinterpret_cast<const char *>(data), static_cast<int>(size));
    check_tables();

    if (size > 0) {
        std::FILE *file = fmemopen(const_cast<std::uint8_t *>(data), size, "r");
        if (file != nullptr) {
            if (read_srecords(file) != 0)
                std::abort();   // a stream in memory cannot fail
            std::fclose(file);
        }
    }
    check_tables();
    return 0;
}
