// --flash-in's formats: S-records, Intel HEX, COFF, ELF and flash images,
// told apart by content and read strictly.
#include "flash_input.h"
#include "flash.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace board {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each test its own temporary directory, removed with its contents at the end, and keeps the
// flash and the message of the latest read for the checks.
class FlashInput : public testing::Test {
protected:
    void SetUp() override { dir = support::make_temp_dir(); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Built from iterators, the string keeps zero bytes, so binary files arrive whole. The result
    // is the full path, ready to hand to read().
    std::string put(const std::string& name, const Bytes& bytes)
    {
        support::write_file(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
        return dir + "/" + name;
    }
    std::string put(const std::string& name, const std::string& text)
    {
        support::write_file(dir + "/" + name, text);
        return dir + "/" + name;
    }
    // Reads `path`; the flash it gives, or the message.
    int read(const std::string& path)
    {
        // Filled with 0x00 and not the erased value 0xFF, so a 0xFF that a test finds outside the
        // loaded data must have been put there by read_flash_input.
        flash.assign(flash_size, 0x00);
        error.clear();
        // The status is 0 for a good file, 2 for content that is refused and 1 for a file that
        // does not exist.
        return read_flash_input(path, flash, error);
    }

    std::string dir;
    Bytes flash;
    std::string error;
};

// Stores the high byte first, as the big-endian ELF header needs: 0x1234 becomes 0x12, 0x34. The
// caller must have sized the buffer already.
void be16(Bytes& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void be32(Bytes& b, std::size_t at, std::uint32_t v)
{
    be16(b, at, v >> 16);
    be16(b, at + 2, v & 0xFFFF);
}

// An ELF executable for the H8/300H with one loadable segment of `data` at
// physical address `paddr` (and a second, empty, segment that loads nothing).
Bytes elf_with(const Bytes& data, std::uint32_t paddr, unsigned machine = 46)
{
    // The ELF header takes 52 bytes and the two program headers 32 each, so the data starts at 52
    // + 64 = 116 and runs to the end of the file.
    const std::size_t phoff = 52, data_at = phoff + 2 * 32;
    Bytes b(data_at + data.size(), 0);
    // After the magic come the class (1 is 32-bit), the byte order (2 is big-endian) and the
    // version.
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 2, b[6] = 1;
    be16(b, 16, 2);          // ET_EXEC
    be16(b, 18, machine);
    be32(b, 20, 1);
    be32(b, 28, phoff);
    // Sizes of the ELF header and of one program header, then the number of program headers; they
    // must agree with phoff and data_at above.
    be16(b, 40, 52);
    be16(b, 42, 32);
    be16(b, 44, 2);
    be32(b, phoff, 1);       // PT_LOAD
    be32(b, phoff + 4, data_at);
    be32(b, phoff + 8, 0xFFEF10);   // where it runs does not matter: it loads at paddr
    be32(b, phoff + 12, paddr);
    // Size in the file, then size in memory; being equal, they leave no tail to be filled with
    // zeros.
    be32(b, phoff + 16, static_cast<std::uint32_t>(data.size()));
    be32(b, phoff + 20, static_cast<std::uint32_t>(data.size()));
    // Its sizes stay zero from the initial fill. Its address lies outside the flash, so a good
    // read also shows that an empty segment is not refused for its address.
    be32(b, phoff + 32, 1);  // PT_LOAD of .bss: no bytes in the file
    be32(b, phoff + 32 + 12, 0xFFEF10);
    std::copy(data.begin(), data.end(), b.begin() + static_cast<long>(data_at));
    return b;
}

TEST_F(FlashInput, IntelHexWithExtendedAddresses)
{
    // Data at 0x000000, then at 0x010000 + 0x0100 (type 04) and 0x01F000 (type 02: 0x1F00 * 16).
    const std::string text = ":0400000000000100FB\r\n"
                             ":020000040001F9\n"
                             ":03010000A1B2C3E6\n"
                             ":020000021F00DD\n"
                             ":01000000EE11\n"
                             ":0400000500000100F6\n"
                             ":00000001FF\n\n";
    // The text also mixes CRLF and LF line ends, has a type 05 start address record and ends in a
    // blank line; none of these may make the read fail.
    ASSERT_EQ(read(put("p.hex", text)), 0) << error;
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 5), (Bytes{0x00, 0x00, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(Bytes(flash.begin() + 0x10100, flash.begin() + 0x10104), (Bytes{0xA1, 0xB2, 0xC3, 0xFF}));
    // The type 02 base replaces the earlier type 04 base. Added together they would give 0x10000 +
    // 0x1F000 = 0x2F000, which is outside the flash.
    EXPECT_EQ(flash[0x1F000], 0xEE);
    EXPECT_EQ(flash[0x1F001], 0xFF);
}

TEST_F(FlashInput, BadIntelHexNamesTheLine)
{
    // Lines and columns count from 1 and the colon is column 1, which puts the G in column 17. A
    // missing end-of-file record is reported on the line after the last one. In the first case the
    // bytes before the checksum add up to 0x04 + 0x01 = 0x05, whose two's complement is 0xFB, not
    // the 0xFC given.
    const struct {
        std::string text;
        std::string message;
    } table[] = {
        {":0400000000000100FC\n:00000001FF\n", "p.hex:1: bad checksum 0xfc (the record sums to 0xfb)"},
        {":00000001FF\n:0100000000FF\n", "p.hex:2: a record after the end-of-file record"},
        {":0400000000000100FB\n", "p.hex:2: no end-of-file record"},
        {":0500000000000100FB\n:00000001FF\n", "p.hex:1: byte count does not match"},
        {":040000000000010G00\n", "p.hex:1: bad hex digit 'G' in column 17"},
        {":0400000000000100F\n", "p.hex:1: odd number of hex digits"},
        {":020000040002F8\n:0100000000FF\n:00000001FF\n", "p.hex:2: address 0x020000-0x020000 outside the flash"},
        {":020000040001F9\n:02FFFF00000000\n:00000001FF\n", "p.hex:2: address 0x01ffff-0x020000 outside the flash"},
        {":0100000600F9\n", "p.hex:1: unknown record type 0x06"},
        {":00000001FF\nS1030000FC\n", "p.hex:2: a record after the end-of-file record"},
        {":0100000100FE\n", "p.hex:1: end-of-file record with data"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(read(put("p.hex", c.text)), 2) << c.text;
        // The expected text may stand anywhere in the message, so what surrounds it is free to
        // change.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST_F(FlashInput, ElfLoadsItsSegmentsAtTheirPhysicalAddress)
{
    ASSERT_EQ(read(put("p.elf", elf_with({1, 2, 3, 4}, 0x100))), 0) << error;
    // The segment fills 0x100 to 0x103. One byte on either side is compared too, which catches
    // data placed one address off or loaded too long.
    EXPECT_EQ(Bytes(flash.begin() + 0xFF, flash.begin() + 0x105), (Bytes{0xFF, 1, 2, 3, 4, 0xFF}));
    EXPECT_EQ(flash[0], 0xFF);
}

TEST_F(FlashInput, BadElfNamesWhatIsWrong)
{
    Bytes cut = elf_with({1, 2, 3, 4}, 0x100);
    // The header still promises 4 bytes from offset 116, but the file now ends at 118.
    cut.resize(cut.size() - 2);
    Bytes little = elf_with({1}, 0);
    // Byte 5 is the byte order, and 1 means little-endian. The other fields stay big-endian, so
    // the refusal has to come from this byte.
    little[5] = 1;
    const struct {
        Bytes file;
        std::string message;
    } table[] = {
        {elf_with({1, 2}, 0xFFEF10), "p.elf: segment 1: address 0xffef10-0xffef11 outside the flash"},
        {elf_with({1, 2}, 0x1FFFF), "p.elf: segment 1: address 0x01ffff-0x020000 outside the flash"},
        {cut, "p.elf: segment 1: its bytes lie outside the file"},
        {elf_with({1}, 0, 62), "p.elf: an ELF file for machine 62, not the H8/300H"},
        {little, "not a 32-bit big-endian ELF file"},
        {Bytes{0x7F, 'E', 'L', 'F', 1, 2}, "p.elf: ELF header cut short"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(read(put("p.elf", c.file)), 2) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(FlashInput, ImagesAndRecordsAreToldApartByContentNotSize)
{
    // An S-record file exactly as long as the flash is still S-records.
    std::string srec;
    const std::string record = "S113000000000100000000000000000000000000EB\n";
    // Each record is 43 characters with its newline, so 3048 of them fit into 131072 bytes and 8
    // newlines fill the rest. They all write the same 16 bytes at address 0, so writing an address
    // again must be accepted, as must the lack of an end record.
    while (srec.size() + record.size() <= flash_size)
        srec += record;
    srec += std::string(flash_size - srec.size(), '\n');   // blank lines
    ASSERT_EQ(srec.size(), flash_size);
    ASSERT_EQ(read(put("exact.mot", srec)), 0) << error;
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 5), (Bytes{0x00, 0x00, 0x01, 0x00, 0x00}));
    // The records cover only 0x00 to 0x0F; this byte beyond them must be erased.
    EXPECT_EQ(flash[0x20], 0xFF);

    // An image that starts like a record is still an image.
    Bytes image(flash_size, 0x00);
    // Only the first three bytes look like text and the rest are zeros, so a reader judging by the
    // first characters alone would take this image for records.
    image[0] = 'S', image[1] = '1', image[2] = ':';
    ASSERT_EQ(read(put("s1.bin", image)), 0) << error;
    EXPECT_EQ(flash, image);
    image[0] = ':';
    ASSERT_EQ(read(put("colon.bin", image)), 0) << error;
    EXPECT_EQ(flash, image);
    // So is an image that starts with COFF's magic number.
    image[0] = 0x83, image[1] = 0x01;
    ASSERT_EQ(read(put("coff.bin", image)), 0) << error;
    EXPECT_EQ(flash, image);

    // Three bytes match no format and are not the size of an image, so the message has to list
    // what was tried.
    EXPECT_EQ(read(put("short.bin", Bytes{1, 2, 3})), 2);
    EXPECT_NE(error.find("short.bin holds 3 bytes, not 131072, and is no S-record, Intel HEX, COFF or ELF"),
              std::string::npos)
        << error;
    EXPECT_EQ(read(dir + "/missing"), 1);
    // A directory exists but cannot be used as input, so it gives 2 where the missing file gives
    // 1.
    EXPECT_EQ(read(dir), 2);
}

#ifdef TARN_C_EXAMPLES_DIR
// The kit's own outputs: COFF from h8300-hms-ld, Intel HEX from objcopy and
// from srec_cat, each the same program as the S-records.
std::string run_tool(const std::string& command)
{
    // An empty result means success. Otherwise the text holds the command, so a failed ASSERT_EQ
    // against "" shows what was run.
    return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

TEST_F(FlashInput, KitProgramsInEveryFormatGiveTheSameFlash)
{
    const std::string c = TARN_C_EXAMPLES_DIR;
    for (const char* name : {"hello", "blink", "primes"}) {
        ASSERT_EQ(read(c + "/" + name + ".mot"), 0) << error;
        // A copy is needed because each later read overwrites flash.
        const Bytes from_srec = flash;
        ASSERT_EQ(read(c + "/" + name + ".out"), 0) << error;
        EXPECT_EQ(flash, from_srec) << name << ".out";
        const std::string hex = dir + "/" + name + ".hex";
        ASSERT_EQ(run_tool(std::string(TARN_H8_OBJCOPY) + " -O ihex " + c + "/" + name + ".out " + hex), "");
        ASSERT_EQ(read(hex), 0) << error;
        EXPECT_EQ(flash, from_srec) << name << ".hex";
    }
    // srec_cat writes extended linear address records above 64 KiB.
    ASSERT_EQ(read(c + "/hello.mot"), 0) << error;
    const Bytes low = flash;
    const std::string high = dir + "/high.hex";
    ASSERT_EQ(run_tool("srec_cat " + c + "/hello.mot -offset 0x10000 -o " + high + " -intel"), "");
    ASSERT_EQ(read(high), 0) << error;
    // The flash is 0x20000 bytes, so its upper half must equal the lower half of the unshifted
    // program, erased gaps included.
    EXPECT_EQ(Bytes(flash.begin() + 0x10000, flash.end()), Bytes(low.begin(), low.begin() + 0x10000));

    // A COFF file cut short, and one for the plain H8/300.
    std::string coff = support::read_file(c + "/hello.out");
    // The first 0x100 bytes still hold the section table but not all the section data it points
    // to.
    EXPECT_EQ(read(put("cut.out", coff.substr(0, 0x100))), 2);
    EXPECT_NE(error.find("cut.out: section .vects: its bytes lie outside the file"), std::string::npos) << error;
    // Changes the second byte of the magic number, 0x01 in the image test above; the rest of the
    // file stays valid.
    coff[1] = 0x00;
    EXPECT_EQ(read(put("h8300.out", coff)), 2);
    EXPECT_NE(error.find("for the plain H8/300"), std::string::npos) << error;
}
#endif

} // namespace
} // namespace board
