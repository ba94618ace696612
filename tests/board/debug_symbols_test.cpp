// The symbol readers (COFF, ELF, nm output, damaged files) and the trace
// lines and fault messages that name code addresses; and the trace of a
// jump or return to an odd address.
#include "board_rig.h"
#include "debug/symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace board {
namespace {

// Feeds program files to Symbols as plain bytes and checks the names it gives back for addresses,
// then runs programs on a board and searches the captured trace for those names. The bytes come
// from assembled test programs, from an ELF image built here field by field, or from nm text; the
// damaged inputs are mostly good ones with a field overwritten or the end cut off. The board tests
// go through RunRig, whose constructor runs the program to its end, so a test body just inspects
// the trace, the end status and the end message.
std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::vector<std::uint8_t> test_file(const std::string& name) { return read_bytes(std::string(BOARD_TEST_ASM_DIR) + "/" + name); }
// The string's terminating NUL is not copied, so a reader sees just the text.
std::vector<std::uint8_t> text_bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Big-endian, as H8 COFF and ELF files are. It overwrites in place, so the buffer must already
// reach at + 1.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}
// The casts come before the shifts because a byte would otherwise be promoted to int, and a value
// of 0x80 or more shifted by 24 would not fit in it.
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A small H8 ELF file as the h8300-elf tools lay one out: .text (code at
// 0x100, 0x40 bytes), .data in RAM, .symtab, .strtab, .shstrtab.
struct ElfSymbol {
    const char* name;
    std::uint32_t value;
    std::uint8_t info;   // bind << 4 | type
    // Index into make_elf's section headers (1 is .text, 2 is .data), or 0xFFF1 for an absolute
    // symbol.
    std::uint16_t shndx;
};
// Writes the file header with its offsets still zero, appends the section contents, and puts the
// section headers last, once the offsets are known. The tests that damage the image rely on this
// order and on .symtab being header 3. Machine 46 is the ELF number for H8/300.
std::vector<std::uint8_t> make_elf(const std::vector<ElfSymbol>& symbols, std::uint16_t machine = 46)
{
    // Both tables begin with the empty entry ELF requires: a NUL, so that name offset 0 is the
    // empty name, and a 16-byte null symbol. The caller's first symbol is therefore entry 1.
    std::string strtab(1, '\0');
    std::vector<std::uint8_t> symtab(16, 0);
    for (const ElfSymbol& s : symbols) {
        std::vector<std::uint8_t> e(16, 0);
        // The name's offset is the table's size before the name is added. For elf_symbols the
        // empty name gets 1, start gets 2 and _main gets 2 + 6 = 8.
        put32(e, 0, static_cast<std::uint32_t>(strtab.size()));
        strtab += s.name;
        strtab += '\0';
        put32(e, 4, s.value);
        e[12] = s.info;
        put16(e, 14, s.shndx);
        symtab.insert(symtab.end(), e.begin(), e.end());
    }
    // The length must be given, since the constructor would otherwise stop at the leading NUL. The
    // names begin at 1, 7, 13, 21 and 29, the first values in the section headers below; change
    // one and the others must follow.
    std::string shstrtab = std::string("\0.text\0.data\0.symtab\0.strtab\0.shstrtab\0", 39);
    std::vector<std::uint8_t> f(52, 0);
    // After the magic number: 32-bit class, big-endian data, version 1.
    const char ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::memcpy(f.data(), ident, sizeof ident);
    put16(f, 16, 2);   // ET_EXEC
    put16(f, 18, machine);
    put32(f, 20, 1);
    // Returns the offset at which the block starts, which its section header needs.
    auto append = [&f](const void* p, std::size_t n) {
        std::uint32_t at = static_cast<std::uint32_t>(f.size());
        f.insert(f.end(), static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
        return at;
    };
    std::vector<std::uint8_t> code(0x40, 0);
    std::uint32_t text_at = append(code.data(), code.size());
    std::uint32_t sym_at = append(symtab.data(), symtab.size());
    std::uint32_t str_at = append(strtab.data(), strtab.size());
    std::uint32_t shstr_at = append(shstrtab.data(), shstrtab.size());
    struct Sh {
        std::uint32_t name, type, flags, addr, offset, size, link, info, align, entsize;
    };
    // The order matters: the link value 4 in .symtab points to .strtab, and the file header names
    // entry 5 as the section name table.
    std::vector<Sh> sh = {
        {},
        {1, 1, 0x6, 0x100, text_at, 0x40, 0, 0, 2, 0},                                  // .text AX
        {7, 1, 0x3, 0xFFEF10, text_at, 0, 0, 0, 2, 0},                                  // .data WA
        {13, 2, 0, 0, sym_at, static_cast<std::uint32_t>(symtab.size()), 4, 1, 4, 16},  // .symtab
        {21, 3, 0, 0, str_at, static_cast<std::uint32_t>(strtab.size()), 0, 0, 1, 0},   // .strtab
        {29, 3, 0, 0, shstr_at, static_cast<std::uint32_t>(shstrtab.size()), 0, 0, 1, 0},
    };
    // Has to be taken before the loop below appends the headers, while the file's size is still
    // where they will start.
    put32(f, 32, static_cast<std::uint32_t>(f.size()));   // e_shoff
    put16(f, 40, 52);
    // Size of one section header, then their number, then the index of the section name table.
    put16(f, 46, 40);
    put16(f, 48, static_cast<std::uint16_t>(sh.size()));
    put16(f, 50, 5);
    for (const Sh& s : sh) {
        std::vector<std::uint8_t> h(40, 0);
        // An ELF32 section header is ten 32-bit words in this order, 40 bytes in all.
        const std::uint32_t v[] = {s.name, s.type, s.flags, s.addr, s.offset, s.size, s.link, s.info, s.align, s.entsize};
        for (int i = 0; i < 10; ++i)
            put32(h, static_cast<std::size_t>(4 * i), v[i]);
        f.insert(f.end(), h.begin(), h.end());
    }
    return f;
}

constexpr std::uint8_t global_func = 1 << 4 | 2, local_notype = 0, global_object = 1 << 4 | 1,
                       local_section = 3;
// Not every entry is meant to yield a name: 0x126 must resolve to main+0x6 although .L5 lies
// closer at 0x124, and _ticks, being data, must give nothing. The test for a name outside the
// strings patches start as symbol entry 2, so its place in the list matters.
const std::vector<ElfSymbol> elf_symbols = {
    {"", 0x100, local_section, 1},          // the section's own symbol
    {"start", 0x100, local_notype, 1},      // an assembly label
    {"_main", 0x120, global_func, 1},
    {".L5", 0x124, local_notype, 1},        // a compiler label
    {"_ticks", 0xFFEF10, global_object, 2}, // data
    {"_rom_fn", 0x500, global_func, 0xFFF1}, // absolute, as added to a converted image
};

// nm's output for run_odd_pc.out as h8300-hms-nm prints it, and the same
// with sizes (nm -S) and an undefined name.
const char* const nm_text = "0000000000000122 b .bss\n"
                            "0000000000000122 d .data\n"
                            "0000000000000000 t .text\n"
                            "0000000000000118 T back\n"
                            "0000000000000100 T start\n"
                            "000000000000010a T there\n";
// Also mixes in a CRLF line end, an empty line and a local t symbol, all of which the reader has
// to accept.
const char* const nm_sized = "         U _abort\n"
                             "00000100 0000000a T start\r\n"
                             "0000010a 00000004 t there\n"
                             "\n"
                             "00ffef10 00000004 B _ticks\n";

// An empty expected string means that no name covers the address. Offsets are in hex and left out
// when zero.
struct Lookup {
    std::uint32_t addr;
    const char* expected;
};
struct Readable {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<Lookup> lookups;
};

TEST(Symbols, ReadersTable)
{
    // A name covers the addresses from its own up to the next symbol, and the last one ends where
    // the input says so: at the end of .text for ELF (0x13f is main+0x1f, 0x140 has no name), at
    // the symbol's size for nm -S (there is 4 bytes from 0x10a, so 0x10e has none). The absolute
    // rom_fn has no section to bound it and reaches 0xffff bytes, to 0x104ff. A leading underscore
    // is dropped from the names.
    const std::vector<Readable> cases = {
        {"COFF from the assembler",
         test_file("run_odd_pc.out"),
         {{0x0FF, ""}, {0x100, "start"}, {0x106, "start+0x6"}, {0x10a, "there"}, {0x10b, "there+0x1"},
          {0x112, "there+0x8"}, {0x117, "there+0xd"}, {0x118, "back"}, {0x11d, "back+0x5"},
          {0x11e, ""}, {0x20000, ""}}},
        {"COFF with a local label",
         test_file("run_faults.out"),
         {{0x114, "unmapped"}, {0x124, "invalid"}, {0x122, "away+0x2"}}},
        {"ELF",
         make_elf(elf_symbols),
         {{0x100, "start"}, {0x11f, "start+0x1f"}, {0x120, "main"}, {0x126, "main+0x6"}, {0x13f, "main+0x1f"},
          {0x140, ""}, {0xFFEF10, ""}, {0x500, "rom_fn"}, {0x520, "rom_fn+0x20"}, {0x104ff, "rom_fn+0xffff"}, {0x10500, ""}}},
        {"nm output",
         text_bytes(nm_text),
         {{0x0FF, ""}, {0x100, "start"}, {0x10a, "there"}, {0x112, "there+0x8"}, {0x119, "back+0x1"},
          {0x200, "back+0xe8"}, {0xFFEF10, ""}}},
        {"nm -S output",
         text_bytes(nm_sized),
         {{0x109, "start+0x9"}, {0x10a, "there"}, {0x10d, "there+0x3"}, {0x10e, ""}, {0xFFEF10, ""}}},
    };
    for (const Readable& c : cases) {
        SCOPED_TRACE(c.what);
        Symbols s;
        std::string error;
        ASSERT_TRUE(s.load_bytes(c.bytes, "prog", error)) << error;
        for (const Lookup& l : c.lookups)
            EXPECT_EQ(s.describe(l.addr), l.expected) << std::hex << l.addr;
    }
}

// A global name replaces a local one at the same address, but a second global does not replace the
// first. Four calls at two addresses leave two symbols, and 0x100 is found although it was added
// after 0x13a.
TEST(Symbols, GlobalNameWinsAtOneAddress)
{
    Symbols s;
    s.add(0x13a, "_local_first", false);
    s.add(0x13a, "_adi_handler", true);
    s.add(0x13a, "_cmi_handler", true);
    s.add(0x100, "start", true);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.describe(0x13c), "adi_handler+0x2");
    EXPECT_EQ(s.describe(0x102), "start+0x2");
}

// The message is a part of the expected error text, cut short in rows where the rest would depend
// on the file's details.
struct Bad {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture; they find their offsets
// in the file itself.
std::vector<std::uint8_t> coff_with(void (*change)(std::vector<std::uint8_t>&))
{
    std::vector<std::uint8_t> b = test_file("run_odd_pc.out");
    change(b);
    return b;
}

TEST(Symbols, BadFilesGetClearMessages)
{
    // The COFF rows use the file header's section count at offset 2, symbol table offset at 8 and
    // symbol count at 12. Symbol entries are 18 bytes each and the string table, led by its
    // length, follows the last one. Cutting the file after three entries therefore leaves a count
    // that the table no longer holds.
    const std::vector<Bad> cases = {
        {"empty", {}, "prog: not an H8 COFF or ELF program nor the output of nm"},
        {"binary", {0x00, 0x01, 0xFE, 0x42}, "prog: not an H8 COFF or ELF program nor the output of nm"},
        {"COFF header cut", {0x83, 0x01, 0x00}, "prog: bad COFF file: shorter than a COFF file header"},
        {"COFF symbol table cut",
         coff_with([](std::vector<std::uint8_t>& b) { b.resize(get32(b, 8) + 18 * 3); }),
         "prog: bad COFF file: its symbol table ("},
        {"COFF without symbols",
         coff_with([](std::vector<std::uint8_t>& b) { put32(b, 12, 0); }),
         "prog: bad COFF file: no symbol table (stripped)"},
        {"COFF section headers cut",
         coff_with([](std::vector<std::uint8_t>& b) { put16(b, 2, 0x4000); }),
         "prog: bad COFF file: its 16384 section headers run past the end of the file"},
        {"COFF symbol in a missing section",
         coff_with([](std::vector<std::uint8_t>& b) {
             std::uint32_t sym = get32(b, 8);
             put16(b, sym + 12, 9);   // the first symbol's section
         }),
         "lies in section 9 of "},
        {"COFF string table too long",
         coff_with([](std::vector<std::uint8_t>& b) { put32(b, get32(b, 8) + 18 * get32(b, 12), 0x7FFFFFFF); }),
         "prog: bad COFF file: its string table (0x7fffffff bytes) does not fit in the file"},
        {"COFF auxiliary entries past the table",
         coff_with([](std::vector<std::uint8_t>& b) {
             // Byte 17 of an entry counts the auxiliary entries after it. The last entry has none
             // behind it, so a count of 3 points past the table.
             std::uint32_t last = get32(b, 8) + 18 * (get32(b, 12) - 1);
             b[last + 17] = 3;
         }),
         "has auxiliary entries past the end of the table"},
        {"ELF little-endian",
         [] {
             auto b = make_elf(elf_symbols);
             // Byte 5 of the identification is the data encoding; 1 means little-endian.
             b[5] = 1;
             return b;
         }(),
         "prog: bad ELF file: not a 32-bit big-endian ELF file"},
        {"ELF for another machine", make_elf(elf_symbols, 62), "prog: bad ELF file: machine 62 is not an H8/300"},
        {"ELF section headers cut",
         [] {
             auto b = make_elf(elf_symbols);
             // The headers end the file, so this cuts the last 40-byte header in half and leaves
             // the section contents whole.
             b.resize(b.size() - 20);
             return b;
         }(),
         "prog: bad ELF file: its 6 section headers do not fit in the file"},
        {"ELF name outside the strings",
         [] {
             auto b = make_elf(elf_symbols);
             std::uint32_t shoff = get32(b, 32);
             // Header 3 is .symtab, and its file offset is the word at byte 16 of the header.
             std::uint32_t symtab = get32(b, shoff + 3 * 40 + 16);
             // Entry 2 is start; the first word of an entry is its name offset, here far beyond
             // the string table.
             put32(b, symtab + 16 * 2, 0x10000);
             return b;
         }(),
         "prog: bad ELF file: a symbol's name lies outside its string table"},
        {"ELF without code symbols", make_elf({{"_ticks", 0xFFEF10, global_object, 2}}),
         "prog: bad ELF file: no code symbols in it"},
        {"nm with a bad line", text_bytes("00000100 T start\nhello there world again\n"),
         "prog: bad nm output: line 2 is not \"ADDRESS TYPE NAME\": 'hello there world again'"},
        {"nm with a bad address", text_bytes("0010x100 T start\n"), "prog: bad nm output: line 1 is not"},
        {"nm beyond 24 bits", text_bytes("01000000 T start\n"),
         "prog: bad nm output: line 1: address 0x01000000 is beyond 24 bits"},
        {"nm without code", text_bytes("00ffef10 B _ticks\n"), "prog: bad nm output: no code symbols in it"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        Symbols s;
        // Gives the final check something to find: a failed load must also drop the symbols that
        // were there before.
        s.add(0x100, "left_over", true);
        std::string error;
        EXPECT_FALSE(s.load_bytes(c.bytes, "prog", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(s.empty());
    }
}

// The name goes right after the address, ahead of the rest of the message: 0x124 - 0x100 gives
// main+0x24. An address below the first symbol, or a null symbol table, leaves the text as it was.
TEST(Symbols, HaltReportGetsTheNameAfterTheAddress)
{
    Symbols s;
    s.add(0x100, "_main", true);
    EXPECT_EQ(with_symbol("invalid instruction at 0x000124: 01 10", 0x124, &s),
              "invalid instruction at 0x000124 <main+0x24>: 01 10");
    EXPECT_EQ(with_symbol("invalid instruction at 0x000024: 01 10", 0x24, &s), "invalid instruction at 0x000024: 01 10");
    EXPECT_EQ(with_symbol("at 0x000124", 0x124, nullptr), "at 0x000124");
}

// A run-mode program on a board in simulated time, to its end.
struct RunRig {
    // The trace and the symbols are declared before the board, which is given both, so they are
    // destroyed after it.
    Trace trace;
    Symbols symbols;
    std::unique_ptr<Board> board;

    // Everything happens here, in order: symbols and pin level first, then the image into flash
    // and run mode, and power-on last, so that the program finds them in place from its first
    // instruction. A null pin leaves the port inputs as the board sets them.
    RunRig(const std::string& program, bool with_symbols, const char* pin = nullptr)
    {
        trace.capture();
        trace.instructions = true;
        BoardConfig config;
        config.exit_on_sleep = true;
        config.time_limit = 1'000'000;
        board = std::make_unique<Board>(config, trace);
        std::string error;
        if (with_symbols) {
            EXPECT_TRUE(symbols.load_bytes(test_file(program + ".out"), program, error)) << error;
            board->set_symbols(&symbols);
        }
        if (pin) {
            PinLevel level{};
            EXPECT_TRUE(parse_pin_level(pin, level, error)) << error;
            board->ports().set_input(level);
        }
        std::vector<std::uint8_t> image = load_test_program(program);
        std::copy(image.begin(), image.end(), board->flash().cells().begin());
        board->set_mode(ChipMode::run);
        board->power_on();
        // Runs in slices of 100,000 states until there is an end status or the board reports that
        // it is idle; the body is empty because the condition does the work.
        while (board->end_status() < 0 && board->run(board->now() + 100000) != Board::Run::idle) {
        }
        // Comes before any search of the captured text, so that the trace is complete when has()
        // looks at it.
        board->flush_trace();
    }
    bool has(const std::string& text) const { return trace.captured().find(text) != std::string::npos; }
};

TEST(OddProgramCounter, JumpAndReturnRunAndTraceFromTheEvenAddress)
{
    // Run without symbols, so that address and opcode stand next to each other in the lines
    // searched for.
    RunRig rig("run_odd_pc", false);
    const std::string& t = rig.trace.captured();
    EXPECT_TRUE(rig.has(" insn 00010a fb55 mov.b #0x55,r3l => er3=0x00000055")) << t;
    EXPECT_TRUE(rig.has(" insn 000118 f82a mov.b #0x2a,r0l => er0=0x0000012a")) << t;
    // The even lines alone would not show that the odd addresses 0x10b and 0x119 are never traced
    // as well.
    EXPECT_FALSE(rig.has(" insn 00010b")) << t;
    EXPECT_FALSE(rig.has(" insn 000119")) << t;
    EXPECT_EQ(rig.board->end_status(), status_fault);
    EXPECT_EQ(rig.board->end_message(), "execution outside flash and RAM at 0x020000");
    EXPECT_TRUE(rig.has(" cpu halted: execution outside flash and RAM at 0x020000\n")) << t;
}

TEST(SymbolisedTrace, InstructionLinesNameTheirAddress)
{
    RunRig rig("run_odd_pc", true);
    const std::string& t = rig.trace.captured();
    EXPECT_TRUE(rig.has("8 insn 000100 <start> 7a0700ffff00 mov.l #0xffff00,er7 => er7=0x00ffff00")) << t;
    // The operand keeps the odd target 0x10b as encoded, while the next instruction is traced at
    // 0x10a, exactly on there.
    EXPECT_TRUE(rig.has(" insn 000106 <start+0x6> 5a00010b jmp @0x10b:24 =>")) << t;
    EXPECT_TRUE(rig.has(" insn 00010a <there> fb55 mov.b #0x55,r3l =>")) << t;
    EXPECT_TRUE(rig.has(" insn 000116 <there+0xc> 5470 rts =>")) << t;
    EXPECT_TRUE(rig.has(" insn 000118 <back> f82a mov.b #0x2a,r0l =>")) << t;
    // Outside every code section: no name.
    EXPECT_EQ(rig.board->end_message(), "execution outside flash and RAM at 0x020000");
}

TEST(SymbolisedTrace, FaultAndUnmappedLinesNameTheInstruction)
{
    {
        // With P4.1 left alone the program reads an unmapped address, which is reported with the
        // reading instruction's name, and the run goes on to end with status 9.
        RunRig rig("run_faults", true);
        EXPECT_TRUE(rig.has(" bus unmapped read of 0x030000 by the instruction at 0x000114 <unmapped>\n"))
            << rig.trace.captured();
        EXPECT_EQ(rig.board->end_status(), 9);
    }
    {
        // P4.1 low leads to the invalid instruction instead. The name has to appear both in the
        // end message and in the trace's halt line.
        RunRig rig("run_faults", true, "P4.1=0");
        EXPECT_EQ(rig.board->end_message(), "invalid instruction at 0x000124 <invalid>: 01 10");
        EXPECT_TRUE(rig.has(" cpu halted: invalid instruction at 0x000124 <invalid>: 01 10\n")) << rig.trace.captured();
    }
    {
        // The same run without symbols: the message differs just by the missing name.
        RunRig rig("run_faults", false, "P4.1=0");
        EXPECT_EQ(rig.board->end_message(), "invalid instruction at 0x000124: 01 10");
        EXPECT_TRUE(rig.has(" insn 000124 0110 ")) << rig.trace.captured();
    }
}

} // namespace
} // namespace board
