// The invariant that the fuzz target checks after every input. Built without
// sanitizers and coverage, since it reads the whole image each time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "fw.h"

// A byte of the image changes only together with the flag of its block:
// every block that is not marked still holds the fill value.
void check_tables()
{
    for (int b = 0; b < block_count; ++b) {
        if (block_map[b] > 1)
            std::abort();
        if (block_map[b] != 0)
            continue;
        std::uint64_t all = ~std::uint64_t{0};
        for (int w = 0; w < block_size; w += 8) {
            std::uint64_t word;
            std::memcpy(&word, flash_image + b * block_size + w, 8);
            all &= word;
        }
        if (all != ~std::uint64_t{0})
            std::abort();
    }
}

