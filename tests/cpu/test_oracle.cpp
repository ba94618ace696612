// Differential test against the cross binutils: every form with random
// operands, assembled by h8300-hms-as, linked by h8300-hms-ld and listed by
// h8300-hms-objdump at build time; each listed instruction must decode to
// the same length and disassemble to the same text here.
#include "disasm.h"
#include "objdump_listing.h"

#include <gtest/gtest.h>

namespace {

TEST(Oracle, RandomOperandsMatchObjdump)
{
    std::string path = H8_ORACLE_LISTING;
    if (path.empty()) GTEST_SKIP() << "h8300-hms binutils not found at configure time: oracle test skipped";
    std::vector<ListingEntry> rows = read_objdump_listing(path);
    ASSERT_GT(rows.size(), 1500u) << path;
    unsigned mismatches = 0;
    for (const ListingEntry& e : rows) {
        h8::DisasmLine l = h8::disassemble_one(e.bytes.data(), e.bytes.size(), e.addr);
        std::string mine = normalise_space(l.mnemonic + " " + l.operands);
        if (mine != e.text || l.len != e.bytes.size()) {
            if (++mismatches < 30)
                ADD_FAILURE() << std::hex << e.addr << ": objdump \"" << e.text << "\", here \"" << mine
                              << "\" (" << std::dec << l.len << " of " << e.bytes.size() << " bytes)";
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
