/*
 * Supplies the expected side of the flash tests: what the flash should hold, S-record text to feed
 * tarn, and the console text it should print. A test can fill an Image through put while building
 * matching records with srec_line, or let image_by_srec_cat derive it from a file by running
 * srec_cat, so the reference does not come from tarn. The used flags kept beside the bytes drive
 * the block counts in the expected console text.
 */
#include "image.h"

#include <cstdio>
#include <random>

#include "rig.h"

namespace e2e {

void Image::put(std::uint32_t address, std::uint8_t value)
{
    if (address >= flash_bytes) return;
    bytes[address] = value;
    // Set whatever the value is, so a block holding nothing but 0xFF data still counts as written.
    used[address / block_bytes] = true;
}

int Image::used_blocks() const
{
    int n = 0;
    for (bool u : used) n += u;
    return n;
}

std::string Image::as_string() const
{
    return std::string(bytes.begin(), bytes.end());
}

static int address_bytes(int type)
{
    switch (type) {
    case 2: case 8: return 3;
    case 3: case 7: return 4;
    default: return 2;
    }
}

std::string srec_line(int type, std::uint32_t address,
                      const std::vector<std::uint8_t> &data,
                      const std::string &eol)
{
    int na = address_bytes(type);
    std::vector<std::uint8_t> body;
    // The count covers address, data and checksum: 16 data bytes in an S1 record give 2 + 16 + 1 =
    // 0x13. It must fit one byte, so S1 data can be at most 252 bytes.
    body.push_back(static_cast<std::uint8_t>(na + data.size() + 1));
    for (int i = na - 1; i >= 0; --i) body.push_back((address >> (8 * i)) & 0xFF);
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : body) sum += b;
    // Ones' complement of the sum's low byte: an S9 record for address 0 sums to 0x03, giving 0xFC
    // and the line S9030000FC.
    body.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
    std::string s = "S" + std::to_string(type);
    char hex[3];
    for (auto b : body) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        s += hex;
    }
    return s + eol;
}

std::string srec_lines(int type, std::uint32_t address,
                       const std::vector<std::uint8_t> &data, int per_line,
                       const std::string &eol)
{
    std::string s;
    // The last record may be short: 40 bytes at 16 per line become 16, 16 and 8. per_line must be
    // above zero or the loop makes no progress.
    for (std::size_t i = 0; i < data.size(); i += per_line) {
        std::size_t n = std::min<std::size_t>(per_line, data.size() - i);
        std::vector<std::uint8_t> part(data.begin() + i, data.begin() + i + n);
        s += srec_line(type, address + static_cast<std::uint32_t>(i), part, eol);
    }
    return s;
}

static bool srec_cat_binary(const std::string &srec_cat, const std::string &file,
                            const std::string &fill, const std::string &out,
                            std::string &error)
{
    Spawn s;
    s.argv = {srec_cat, file, "-crop", "0", "0x20000", "-fill", fill, "0",
              "0x20000", "-o", out, "-binary"};
    s.stderr_file = out + ".err";
    Finished f = run(s, 60);
    if (!f.exited || f.status != 0) {
        error = "srec_cat failed: " + read_file(out + ".err");
        return false;
    }
    return true;
}

bool image_by_srec_cat(const std::string &srec_cat, const std::string &file,
                       Image &out, std::string &error)
{
    std::string ff = file + ".ff.bin", zero = file + ".00.bin";
    if (!srec_cat_binary(srec_cat, file, "0xFF", ff, error)) return false;
    if (!srec_cat_binary(srec_cat, file, "0x00", zero, error)) return false;
    std::string a = read_file(ff), b = read_file(zero);
    if (a.size() != flash_bytes || b.size() != flash_bytes) {
        error = "srec_cat gave an image of the wrong size";
        return false;
    }
    // Reached only after both runs and the size check succeed, so a failure leaves the caller's
    // image as it was.
    out = Image{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        out.bytes[i] = static_cast<std::uint8_t>(a[i]);
        // A gap reads 0xFF in one output and 0x00 in the other; equal bytes therefore came from
        // the file, even when they are 0xFF.
        if (a[i] == b[i]) out.used[i / block_bytes] = true;
    }
    return true;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> v(n);
    for (auto &b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

long first_difference(const std::string &a, const std::string &b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    // One string is a prefix of the other, so they differ where the shorter ends.
    if (a.size() != b.size()) return static_cast<long>(n);
    return -1;
}

std::string boot_ok_text()
{
    return support::boot_text(74);   // the 74-byte write-program
}

std::string hex_dump32(const Image &image, int block)
{
    return support::hex32(&image.bytes[static_cast<std::size_t>(block * block_bytes)]);
}

std::string write_failed_text(const std::string &shown, int used,
                              int failed_block, int done, const Image &image)
{
    char addr[64];
    // The address is decimal here, whereas verify_failed_text prints six hexadecimal digits.
    std::snprintf(addr, sizeof addr, "Addr: %d, Rec: %d\n",
                  failed_block * block_bytes, done);
    return "writing '" + shown + "'\n" + ruler + bar(done, used) +
           "\nwrite failed\n" + addr + hex_dump32(image, failed_block) + "\n";
}

std::string verify_failed_text(int used, int done, std::uint32_t address)
{
    char line[64];
    std::snprintf(line, sizeof line, "\nAddr: %06x invalid\n", address);
    return std::string("verifying\n") + ruler + bar(done, used) + line + "  failed\n";
}

}  // namespace e2e
