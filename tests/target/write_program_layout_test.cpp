// The write-program's 74 bytes, instruction by instruction as the linked
// program disassembles, and the payload record that tarn carries.
#include "listing.h"
#include "target_payload.h"

#include <gtest/gtest.h>

namespace {

const std::uint32_t load_address = 0xfff300;

// Offsets count from load_address, so address checks stay relative, but the text carries absolute
// branch targets and must match the listing character for character.
struct expected_instruction {
    std::uint32_t offset;
    const char *text;
};

// Set-up at 0x00-0x25, receive part at 0x26-0x3B (runs 100 bytes lower),
// loader_get_byte at 0x3C-0x49.
const expected_instruction expected[] = {
    {0x00, "mov.l #0xfff300,er3"},
    {0x06, "mov.b @0xb9:8,r0l"},
    {0x08, "shlr.b r0l"},
    {0x0a, "shlr.b r0l"},
    {0x0c, "mov.b r0l,@0xb9:8"},
    {0x0e, "mov.b #0x30,r0l"},
    {0x10, "mov.b r0l,@0xba:8"},
    {0x12, "mov.w #0x64,r4"},
    {0x16, "mov.l er3,er7"},
    {0x18, "mov.l er3,er5"},
    {0x1a, "mov.l er3,er6"},
    {0x1c, "sub.w #0x64,r6"},
    {0x20, "eepmov.b"},
    {0x24, "bra .-100 (0xfff2c2)"}, // offset 0x26 of the copy at 0xFFF29C
    {0x26, "bsr .+20 (0xfff33c)"},
    {0x28, "mov.b r0l,r1h"},
    {0x2a, "bsr .+16 (0xfff33c)"},
    {0x2c, "mov.b r0l,r1l"},
    {0x2e, "mov.l er3,er2"},
    {0x30, "bsr .+10 (0xfff33c)"},
    {0x32, "mov.b r0l,@er2"},
    {0x34, "adds #1,er2"},
    {0x36, "dec.w #1,r1"},
    {0x38, "bne .-10 (0xfff330)"},
    {0x3a, "jmp @er3"},
    {0x3c, "btst #0x6,@0xbc:8"},
    {0x40, "beq .-6 (0xfff33c)"},
    {0x42, "mov.b @0xbd:8,r0l"},
    {0x44, "bclr #0x6,@0xbc:8"},
    {0x48, "rts"},
};

// The path is joined from adjacent string literals at compile time. A listing that could not be
// read shows up only in its loaded flag, so each caller asserts that first.
listing load()
{
    return read_listing(TARN_TARGET_LISTINGS "/write_program.lst");
}

TEST(WriteProgramLayout, InstructionsAndOffsets)
{
    const listing l = load();
    ASSERT_TRUE(l.loaded) << "no listing at " TARN_TARGET_LISTINGS;
    // Has to stop the test on a mismatch: the loop indexes expected by the listing's count, and
    // back() below needs at least one instruction.
    ASSERT_EQ(l.instructions.size(), std::size(expected));
    for (std::size_t i = 0; i < l.instructions.size(); ++i) {
        EXPECT_EQ(l.instructions[i].address, load_address + expected[i].offset) << "instruction " << i;
        EXPECT_EQ(l.instructions[i].text, expected[i].text) << "at offset " << expected[i].offset;
    }
    const auto &last = l.instructions.back();
    // Start addresses fix the length of every instruction but the last; this adds it: rts at 0x48
    // plus 2 bytes gives 0x4A, which is 74.
    EXPECT_EQ(last.address + last.bytes.size(), load_address + 74);
}

TEST(WriteProgramLayout, PartsStartWhereTheCopyExpectsThem)
{
    const listing l = load();
    ASSERT_TRUE(l.loaded);
    EXPECT_EQ(l.symbols.at("write_program_start"), load_address);
    // The bra at 0x24 counts from the next instruction: 0xFFF326 - 100 = 0xFFF2C2, which is 0x26
    // into the copy. Moving receive without changing that displacement would send the jump to the
    // wrong instruction.
    EXPECT_EQ(l.symbols.at("receive"), load_address + 0x26);
    EXPECT_EQ(l.symbols.at("loader_get_byte"), load_address + 0x3c);
}

TEST(WriteProgramLayout, PayloadHoldsTheListedBytes)
{
    const listing l = load();
    ASSERT_TRUE(l.loaded);
    std::vector<unsigned char> listed;
    for (const auto &ins : l.instructions)
        listed.insert(listed.end(), ins.bytes.begin(), ins.bytes.end());
    // Checked before the range below is built, because that range takes 74 bytes from the pointer
    // whatever the record's length says.
    ASSERT_EQ(write_program.length, 74);
    EXPECT_EQ(std::vector<unsigned char>(write_program.bytes, write_program.bytes + 74), listed);
}

// The payload must equal the listing's bytes joined in order. The last check allows at most
// 0xFFFEE0 - 0xFFF300 = 3040 bytes of firmware.
TEST(WriterFirmwarePayload, StartsWithTheEntryAndFitsBelowTheStack)
{
    const listing l = read_listing(TARN_TARGET_LISTINGS "/writer_firmware.lst");
    ASSERT_TRUE(l.loaded);
    EXPECT_EQ(l.symbols.at("firmware_start"), load_address);
    // The entry instruction loads the stack pointer with the same top address that the size limit
    // at the end starts from.
    EXPECT_EQ(l.instructions.front().text, "mov.l #0xfffefc,er7");
    std::vector<unsigned char> listed;
    for (const auto &ins : l.instructions)
        listed.insert(listed.end(), ins.bytes.begin(), ins.bytes.end());
    ASSERT_GT(writer_firmware.length, 0);
    EXPECT_EQ(std::vector<unsigned char>(writer_firmware.bytes,
                                         writer_firmware.bytes + writer_firmware.length),
              listed);
    // The stack grows down from 0xFFFEFC; 28 bytes of it at most are in use.
    EXPECT_LE(load_address + writer_firmware.length, 0xfffefcu - 28);
}

} // namespace
