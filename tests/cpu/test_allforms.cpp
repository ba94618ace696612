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
        std::uint8_t b[10] = {};
        for (unsigned i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(f.value >> (56 - 8 * i));
        EXPECT_EQ(h8::match_form(b, f.len), &f) << f.pattern << " " << f.mnemonic;
    }
}

} // namespace
