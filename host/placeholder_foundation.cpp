// Placeholder bodies until the S-record loader and the configured copy land.
#include <cstdio>
#include <cstdlib>
#include "fw.h"
#include "qc.h"

unsigned char flash_image[flash_size];
unsigned char block_map[block_count];
void load_srecords(const char *) { std::fputs("load_srecords: not built yet\n", stderr); std::exit(1); }
std::uint32_t parse_hex(const char *, int) { return 0; }
int store_byte(std::uint32_t, std::uint8_t) { return -1; }
int write_configured_copy(const char *) { std::fputs("configured copy: not built yet\n", stderr); return 1; }
