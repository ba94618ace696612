// The flash image an S-record file describes, built independently of tarn:
// either by construction (the bytes a test writes into its records) or with
// srec_cat. Also the S-record text itself and the exact console output that a
// run of tarn must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarn_text.h"

namespace e2e {

enum { flash_bytes = 0x20000, blocks = 256 };
using support::block_bytes;

struct Image {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(flash_bytes, 0xFF);
    std::vector<bool> used = std::vector<bool>(blocks, false);

    void put(std::uint32_t address, std::uint8_t value);   // drops >= 128 KiB
    int used_blocks() const;
    std::string as_string() const;
};

// One S-record of type 1, 2 or 3 (data) or 0, 5, 7, 8, 9, with a right
// checksum; `eol` ends the line.
std::string srec_line(int type, std::uint32_t address,
                      const std::vector<std::uint8_t> &data,
                      const std::string &eol = "\n");

// Records of `type` covering data from `address` on, `per_line` bytes each.
std::string srec_lines(int type, std::uint32_t address,
                       const std::vector<std::uint8_t> &data, int per_line,
                       const std::string &eol = "\n");

// The image srec_cat reads from a Motorola S-record file (bytes at 128 KiB
// and above cropped). `used` is derived by reading the file twice, with fill
// 0xFF and with fill 0x00. False when srec_cat failed.
bool image_by_srec_cat(const std::string &srec_cat, const std::string &file,
                       Image &out, std::string &error);

// Pseudo-random bytes (fixed seed per call site), so runs are repeatable.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed);

// Offset of the first differing byte, or -1 when equal (sizes included).
long first_difference(const std::string &a, const std::string &b);

// ---- what tarn prints on its standard error stream ----
using support::bar;                                   // the "#" after done blocks
using support::ruler;
using support::verify_ok_text;
using support::visible;
using support::write_ok_text;
std::string boot_ok_text();                           // sending ... erasing... \n
std::string write_failed_text(const std::string &shown, int used,
                              int failed_block, int done,
                              const Image &image);
std::string verify_failed_text(int used, int done, std::uint32_t address);
std::string hex_dump32(const Image &image, int block);

}  // namespace e2e
