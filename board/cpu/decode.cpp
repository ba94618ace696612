// Compiles the patterns of the form table and decodes instructions with it.
#include "exec.h"
#include "forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace h8 {

// Compiles each pattern of the form table once into a 64-bit mask and value plus the positions of
// its bit fields, then matches instruction bytes against them. The first byte selects a list of
// candidates, the one with the most fixed bits first, and the first hit decides the form. decode
// then turns that form and its field values into a ready-to-run record: handler, successor
// address, register offsets, operand number and base states. Compilation happens in place on first
// use of index(), so the compiled members of a form hold nothing useful until forms() or
// match_form has run.
std::vector<Form>& form_table();   // forms_table.cpp
void exec_invalid(Cpu&, const Decoded&, std::uint64_t, std::uint64_t);

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

[[noreturn]] void bad_pattern(const Form& f, const char* why)
{
    std::fprintf(stderr, "h8cpu: bad pattern \"%s\" (%s): %s\n", f.pattern, f.mnemonic, why);
    std::abort();
}

void add_bit(Form& f, unsigned pos, char c)
{
    if (c == '0' || c == '1') {
        if (pos >= 64) bad_pattern(f, "fixed bit beyond byte 8");
        // Position 0 is the top bit of the first byte, so position 8 lands on bit 55, the top of
        // the second byte.
        std::uint64_t bit = std::uint64_t(1) << (63 - pos);
        f.mask |= bit;
        if (c == '1') f.value |= bit;
        return;
    }
    if (c == '-') return;
    if (c == '_') {   // a bit of field i that must be 0 (even branch displacements)
        // The bit is fixed at 0 for matching, then also counted as part of field i, so the field
        // keeps its full width and its value needs no scaling.
        add_bit(f, pos, '0');
        c = 'i';
    }
    Field* fl = c == 's' ? &f.fs : c == 'd' ? &f.fd : c == 'i' ? &f.fi : c == 'b' ? &f.fb : nullptr;
    if (!fl) bad_pattern(f, "unknown field letter");
    if (fl->width == 0) fl->start = static_cast<std::uint8_t>(pos);
    else if (fl->start + fl->width != pos) bad_pattern(f, "field not contiguous");
    ++fl->width;
}

void compile(Form& f)
{
    f.mask = f.value = 0;
    f.fs = f.fd = f.fi = f.fb = Field{};
    unsigned pos = 0;
    for (const char* p = f.pattern; *p; ++p) {
        char c = *p;
        if (c == ' ') continue;
        if (c == '[') {
            for (++p; *p && *p != ']'; ++p) add_bit(f, pos++, *p);
            if (!*p) bad_pattern(f, "missing ]");
            continue;
        }
        // Only capitals count as hex digits, which leaves the lower-case b and d free to be field
        // letters.
        if (is_hex(c)) {
            unsigned v = c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10);
            for (int b = 3; b >= 0; --b) add_bit(f, pos++, (v >> b) & 1 ? '1' : '0');
        } else {
            for (int b = 0; b < 4; ++b) add_bit(f, pos++, c);
        }
    }
    if (pos % 16) bad_pattern(f, "length not a whole number of words");
    f.len = static_cast<std::uint8_t>(pos / 8);
    if (f.len > max_instruction_bytes) bad_pattern(f, "longer than max_instruction_bytes");
    // The handlers step to the next entry by the length they were built with.
    if (exec::pattern_length(f.pattern) != f.len) bad_pattern(f, "handler length differs");
}

struct Index {
    std::vector<const Form*> by_first[256];
    Index()
    {
        std::vector<Form>& t = form_table();
        // Every form is compiled before the lists take pointers into the vector, so the table must
        // not grow afterwards.
        for (Form& f : t) compile(f);
        for (const Form& f : t) {
            unsigned b0 = unsigned(f.value >> 56), m0 = unsigned(f.mask >> 56);
            for (unsigned b = 0; b < 256; ++b)
                if ((b & m0) == b0) by_first[b].push_back(&f);
        }
        for (auto& v : by_first)
            std::stable_sort(v.begin(), v.end(), [](const Form* a, const Form* b) {
                // More fixed bits come first, so a specific pattern wins over a general one that
                // also fits. Ties keep the table's order.
                return __builtin_popcountll(a->mask) > __builtin_popcountll(b->mask);
            });
    }
};

const Index& index()
{
    static const Index idx;
    return idx;
}

std::uint32_t sext8(std::uint32_t v) { return v & 0x80 ? v | 0xFFFFFF00u : v; }
std::uint32_t sext16(std::uint32_t v) { return v & 0x8000 ? v | 0xFFFF0000u : v; }

} // namespace

const std::vector<Form>& forms()
{
    index();
    return form_table();
}

std::uint32_t field_value(const std::uint8_t* p, Field f)
{
    // Reads the field from its top bit down, across byte boundaries if need be: start 12, width 4
    // gives the low nibble of p[1]. A field of width 0 gives 0. The caller must have all the bytes
    // the field covers.
    std::uint32_t v = 0;
    for (unsigned i = 0; i < f.width; ++i) {
        unsigned pos = f.start + i;
        v = v << 1 | ((p[pos >> 3] >> (7 - (pos & 7))) & 1u);
    }
    return v;
}

const Form* match_form(const std::uint8_t* p, std::size_t n)
{
    if (n < 2) return nullptr;
    std::uint64_t w = 0;
    // Missing bytes count as zero here, so a cut-off instruction can still match; the length test
    // after the match turns it down.
    for (unsigned i = 0; i < 8; ++i) w = w << 8 | (i < n ? p[i] : 0);
    for (const Form* f : index().by_first[p[0]])
        if ((w & f->mask) == f->value) return f->len <= n ? f : nullptr;
    return nullptr;
}

void decode(Decoded& d, const std::uint8_t* p, std::size_t n, std::uint32_t addr,
            unsigned fetch_word_states)
{
    const Form* f = match_form(p, n);
    d = Decoded{};
    if (!f) {
        d.fn = exec_invalid;
        d.len = 2;
        // Addresses wrap at 24 bits: an invalid word at FFFFFE is followed by 0.
        d.next = (addr + 2) & 0xFFFFFF;
        return;
    }
    d.form = f;
    d.fn = f->exec;
    d.len = f->len;
    d.next = (addr + f->len) & 0xFFFFFF;
    d.rs = static_cast<std::uint8_t>(field_value(p, f->fs));
    d.rd = static_cast<std::uint8_t>(field_value(p, f->fd));
    // Offsets for each register width are worked out here whatever the operand kinds are, so a
    // handler just picks the one it needs.
    d.o8[0] = static_cast<std::uint8_t>(r8_offset(d.rs));
    d.o8[1] = static_cast<std::uint8_t>(r8_offset(d.rd));
    d.o16[0] = static_cast<std::uint8_t>(r16_offset(d.rs));
    d.o16[1] = static_cast<std::uint8_t>(r16_offset(d.rd));
    d.r32[0] = static_cast<std::uint8_t>(d.rs & 7);
    d.r32[1] = static_cast<std::uint8_t>(d.rd & 7);
    d.bit = static_cast<std::uint8_t>(field_value(p, f->fb));
    std::uint32_t raw = field_value(p, f->fi);
    // Both operands share field i, so kinds that carry no number leave d.num alone.
    for (K k : f->k) {
        switch (k) {
        case K::IMM:
            d.num = f->size == Sz::W ? raw & 0xFFFF : f->size == Sz::L ? raw : raw & 0xFF;
            break;
        case K::D16: d.num = sext16(raw); break;
        case K::D24: d.num = raw; break;
        case K::A8: d.num = 0xFFFF00u | raw; break;
        case K::A16: d.num = sext16(raw) & 0xFFFFFF; break;
        case K::A24: case K::JA24: d.num = raw & 0xFFFFFF; break;
        case K::MEMIND: d.num = raw; break;
        // Branches count from the next instruction, so d.next must be set already: at 100 with
        // length 2, a raw FE gives 102 - 2 = 100.
        case K::PC8: d.num = (d.next + sext8(raw)) & 0xFFFFFF; break;
        case K::PC16: d.num = (d.next + sext16(raw)) & 0xFFFFFF; break;
        default: break;
        }
    }
    // The part of the cost known at decode time; exec::step adds the data accesses when it runs.
    d.base = static_cast<std::uint16_t>(f->t.I * fetch_word_states + f->t.N);
}

} // namespace h8
