// Every form of the reference listing (assembled and disassembled by the
// cross binutils) decodes to the same length and disassembles to the same text.
#include "disasm.h"
#include "forms.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::uint32_t addr;
    std::vector<std::uint8_t> bytes;
    std::string mnemonic, operands;
};

std::vector<Row> load_rows()
{
    std::ifstream in(H8_TEST_DATA "/allforms.tsv");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string addr, hex, mn, ops;
        std::getline(ls, addr, '\t');
        std::getline(ls, hex, '\t');
        std::getline(ls, mn, '\t');
        std::getline(ls, ops);
        Row r;
        r.addr = static_cast<std::uint32_t>(std::stoul(addr, nullptr, 16));
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            r.bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        r.mnemonic = mn;
        while (!ops.empty() && (ops.back() == ' ' || ops.back() == '\t')) ops.pop_back();
        r.operands = ops;
        rows.push_back(r);
    }
    return rows;
}

TEST(AllForms, ReferenceListingHasEveryForm)
{
    EXPECT_EQ(load_rows().size(), 282u);
}

TEST(AllForms, DisassemblyMatchesObjdump)
{
    for (const Row& r : load_rows()) {
        h8::DisasmLine l = h8::disassemble_one(r.bytes.data(), r.bytes.size(), r.addr);
        SCOPED_TRACE(std::to_string(r.addr));
        EXPECT_TRUE(l.valid) << r.mnemonic << " " << r.operands;
        EXPECT_EQ(l.len, r.bytes.size()) << r.mnemonic << " " << r.operands;
        EXPECT_EQ(l.mnemonic + " " + l.operands, r.mnemonic + " " + r.operands);
    }
}

TEST(AllForms, DisassembleBinaryPrintsTheListing)
{
    std::vector<Row> rows = load_rows();
    std::vector<std::uint8_t> bin;
    std::string expected;
    for (const Row& r : rows) {
        bin.insert(bin.end(), r.bytes.begin(), r.bytes.end());
        char a[16];
        std::snprintf(a, sizeof a, "%06x", r.addr);
        std::string hex;
        for (auto b : r.bytes) {
            char h[4];
            std::snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        expected += std::string(a) + "\t" + hex + "\t" + r.mnemonic + "\t" + r.operands + "\n";
    }
    std::ostringstream out;
    h8::disassemble_binary(out, bin, rows.front().addr);
    EXPECT_EQ(out.str(), expected);
}

// Every form is reachable: its own encoding (fields zero) decodes to it.
TEST(AllForms, EveryTableFormDecodesToItself)
{
    for (const h8::Form& f : h8::forms()) {
        std::uint8_t b[h8::max_instruction_bytes] = {};
        for (unsigned i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(f.value >> (56 - 8 * i));
        EXPECT_EQ(h8::match_form(b, f.len), &f) << f.pattern << " " << f.mnemonic;
    }
}

} // namespace

namespace {

// Bytes that are no H8/300H instruction print as objdump prints bytes it
// cannot decode: ".word H'1,H'0" for 01 00 00 00, ".word H'41,H'1" for a
// branch with an odd displacement. (objdump itself reads 57 80 as
// "trapa #0x0", ignoring a bit that the manual's encoding fixes at 0; here
// it is no instruction.)
TEST(InvalidBytes, PrintAsWordsLikeObjdump)
{
    std::vector<std::uint8_t> bin = {0x57, 0x80, 0x01, 0x00, 0x00, 0x00, 0x41, 0x01, 0x6A, 0x28, 0x00, 0x12};
    std::ostringstream out;
    h8::disassemble_binary(out, bin, 0x1000);
    EXPECT_EQ(out.str(),
              "001000\t5780\t.word\tH'57,H'80\n"
              "001002\t0100\t.word\tH'1,H'0\n"
              "001004\t0000\tnop\t\n"
              "001006\t4101\t.word\tH'41,H'1\n"      // Bcc with an odd displacement
              "001008\t6a28\t.word\tH'6a,H'28\n"     // cut off by the end of the data
              "00100a\t0012\t.word\tH'0,H'12\n");
    std::ostringstream odd;
    h8::disassemble_binary(odd, {0x00, 0x00, 0x54}, 0);
    EXPECT_EQ(odd.str(), "000000\t0000\tnop\t\n000002\t54\t.byte\tH'54\n");
}

} // namespace
