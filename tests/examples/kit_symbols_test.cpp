// --symbols on the C examples as the toolchains write them: the linked
// program (COFF from h8300-hms-ld; ELF from h8300-elf-ld on the kit's ELF
// route) names every code address as the program's nm output does.
#include "debug/symbols.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PROGRAM (.out or .elf) and PROGRAM.sym agree on every address of the
// flash image; main and the interrupt handler are named.
void program_and_nm_agree(const std::string& dir, const std::string& name, const char* program_ext)
{
    board::Symbols from_program, from_nm;
    std::string error;
    ASSERT_TRUE(from_program.load_bytes(bytes_of(dir + "/" + name + program_ext), name + program_ext, error)) << error;
    ASSERT_TRUE(from_nm.load_bytes(bytes_of(dir + "/" + name + ".sym"), name + ".sym", error)) << error;
    std::size_t image = bytes_of(dir + "/" + name + ".bin").size();
    ASSERT_GT(image, 0x100u);
    unsigned named = 0;
    for (std::uint32_t a = 0; a < image; ++a) {
        std::string p = from_program.describe(a);
        ASSERT_EQ(p, from_nm.describe(a)) << std::hex << a;
        named += p == "main" || p == "imia0_handler";
    }
    EXPECT_EQ(named, 2u);
}

TEST(KitSymbols, CoffProgramAndItsNmOutputAgree)
{
    program_and_nm_agree(TARN_C_EXAMPLES_DIR, "blink", ".out");
}

TEST(KitSymbols, ElfProgramAndItsNmOutputAgree)
{
#ifdef TARN_C_ELF_DIR
    program_and_nm_agree(TARN_C_ELF_DIR, "blink", ".elf");
#else
    GTEST_SKIP() << "no h8300-elf binutils: the kit's ELF route is not built";
#endif
}

} // namespace
