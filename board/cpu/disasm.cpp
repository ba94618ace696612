// Operand text of every operand kind, as objdump writes it.
#include "disasm.h"

#include "bus.h"
#include "forms.h"

#include <cstdio>

namespace h8 {

namespace {

// Turns instruction bytes into text: match_form finds the form, field_value extracts its numbers,
// and operand() writes each of the two operands, which are then joined. It works from the raw
// fields rather than from a Decoded, so absolute addresses and displacements appear as encoded,
// without sign extension. The bus functions first copy a full window of bytes, while
// disassemble_binary walks a vector and advances by the length each line reports.
std::string fmt(const char* f, unsigned long a, unsigned long b = 0)
{
    // Longer text would be cut to 63 characters. Formats must take unsigned long; b is passed even
    // when the format has one conversion, and is then ignored.
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Bit 3 picks the low half: 3 is r3h, 11 is r3l.
std::string reg8(unsigned n) { return fmt(n & 8 ? "r%lul" : "r%luh", n & 7); }
std::string reg16(unsigned n) { return fmt(n & 8 ? "e%lu" : "r%lu", n & 7); }
std::string reg32(unsigned n) { return fmt("er%lu", n & 7); }

std::string operand(const Form& f, K k, unsigned reg, std::uint32_t num, unsigned bit,
                    std::uint32_t end)
{
    switch (k) {
    case K::NONE: return "";
    case K::R8: return reg8(reg);
    case K::R16: return reg16(reg);
    case K::R32: return reg32(reg);
    case K::IMM: return fmt("#0x%lx", num);
    case K::BIT: return fmt("#0x%lx", bit);
    // This number comes from the form itself, not from the instruction's bytes.
    case K::QUICK: return fmt("#%lu", static_cast<unsigned long>(f.x));
    case K::CCR: return "ccr";
    case K::IND: return "@" + reg32(reg);
    case K::PINC: return "@" + reg32(reg) + "+";
    case K::PDEC: return "@-" + reg32(reg);
    case K::D16: return fmt("@(0x%lx:16,", num) + reg32(reg) + ")";
    case K::D24: return fmt("@(0x%lx:32,", num) + reg32(reg) + ")";
    case K::A8: return fmt("@0x%lx:8", num);
    case K::A16: return fmt("@0x%lx:16", num);
    case K::A24: return fmt("@0x%lx:32", num);
    case K::JA24: return fmt("@0x%lx:24", num);
    case K::MEMIND: return fmt("@@%lu (0x%lx)", num, num);
    case K::PC8:
    case K::PC16: {
        // The narrowing cast sign-extends the field: FE becomes -2.
        std::int32_t disp = k == K::PC8 ? std::int8_t(num) : std::int16_t(num);
        std::uint32_t target = end + static_cast<std::uint32_t>(disp);
        std::string rel = disp == 0 ? "0" : disp > 0 ? fmt("+%lu", static_cast<unsigned long>(disp))
                                                     : fmt("-%lu", 0ul - static_cast<unsigned long>(std::int64_t(disp)));
        return "." + rel + fmt(" (0x%lx)", target);
    }
    }
    return "";
}

} // namespace

DisasmLine disassemble_one(const std::uint8_t* p, std::size_t n, std::uint32_t addr)
{
    DisasmLine l;
    l.addr = addr;
    const Form* f = match_form(p, n);
    if (!f) {
        if (n >= 2) {
            l.len = 2;
            l.mnemonic = ".word";
            l.operands = fmt("H'%lx,H'%lx", p[0], p[1]);
        } else {
            // The length is 0 only when there are no bytes at all; a caller that loops by length
            // must stop before that.
            l.len = n ? 1 : 0;
            l.mnemonic = ".byte";
            if (n) l.operands = fmt("H'%lx", p[0]);
        }
        return l;
    }
    l.valid = true;
    l.len = f->len;
    l.mnemonic = f->mnemonic;
    std::uint32_t num = field_value(p, f->fi);
    unsigned bit = field_value(p, f->fb);
    unsigned rs = field_value(p, f->fs), rd = field_value(p, f->fd);
    std::uint32_t end = addr + f->len;
    std::string a = operand(*f, f->k[0], rs, num, bit, end);
    std::string b = operand(*f, f->k[1], rd, num, bit, end);
    // A form with one operand may hold it in either slot, so the comma appears only when both have
    // text.
    l.operands = a.empty() ? b : b.empty() ? a : a + "," + b;
    return l;
}

std::string disassemble_text(const std::uint8_t* p, std::size_t n, std::uint32_t addr)
{
    DisasmLine l = disassemble_one(p, n, addr);
    return l.operands.empty() ? l.mnemonic : l.mnemonic + "\t" + l.operands;
}

namespace {

// The longest instruction's bytes at addr of the bus.
struct BusBytes {
    // Always the full length, so no form is turned down for want of bytes.
    std::uint8_t b[max_instruction_bytes];
    BusBytes(Bus& bus, std::uint32_t addr)
    {
        for (unsigned i = 0; i < max_instruction_bytes; ++i) b[i] = bus.peek(addr + i);
    }
};

// address TAB bytes TAB mnemonic TAB operands (l's bytes at p).
std::string listing_line(const DisasmLine& l, const std::uint8_t* p)
{
    std::string s = fmt("%06lx\t", l.addr & 0xFFFFFFu);
    for (unsigned i = 0; i < l.len; ++i) s += fmt("%02lx", p[i]);
    // The last tab stays even without operands, unlike in disassemble_text, so each line has the
    // same four columns.
    return s + "\t" + l.mnemonic + "\t" + l.operands;
}

} // namespace

std::string disassemble_at(Bus& bus, std::uint32_t addr, unsigned* len)
{
    BusBytes b(bus, addr);
    // The address is cut to 24 bits before it is used for branch targets.
    DisasmLine l = disassemble_one(b.b, sizeof b.b, addr & 0xFFFFFF);
    if (len) *len = l.len;
    return l.operands.empty() ? l.mnemonic : l.mnemonic + "\t" + l.operands;
}

std::string listing_at(Bus& bus, std::uint32_t addr)
{
    BusBytes b(bus, addr);
    return listing_line(disassemble_one(b.b, sizeof b.b, addr & 0xFFFFFF), b.b);
}

void disassemble_binary(std::ostream& out, const std::vector<std::uint8_t>& bin, std::uint32_t base)
{
    std::size_t off = 0;
    while (off < bin.size()) {
        std::uint32_t addr = static_cast<std::uint32_t>(base + off);
        DisasmLine l = disassemble_one(bin.data() + off, bin.size() - off, addr);
        out << listing_line(l, bin.data() + off) << '\n';
        // The loop condition leaves at least one byte, so the length is at least 1 and the walk
        // always ends. Invalid bytes advance it by two, and an odd last byte by one.
        off += l.len;
    }
}

} // namespace h8
