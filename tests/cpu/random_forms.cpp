// Build-time generator: reads the all-forms source and writes every
// instruction form several times with random operands (registers,
// immediates, displacements, addresses, branch distances), so that the
// cross assembler and objdump can serve as the oracle for the decoder and
// the disassembler.
// Usage: random_forms ALLFORMS.S OUT.S SEED COPIES
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

namespace {

std::mt19937 rng;

unsigned rnd(unsigned n) { return static_cast<unsigned>(rng() % n); }
std::string hex(unsigned long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}
std::string num_bits(unsigned bits)
{
    unsigned long v = bits >= 32 ? rng() : rng() & ((1ul << bits) - 1);
    // Bias towards the edges now and then.
    switch (rnd(8)) {
    case 0: v = 0; break;
    case 1: v = bits >= 32 ? 0xFFFFFFFFul : (1ul << bits) - 1; break;
    case 2: v = 1ul << (bits - 1); break;
    default: break;
    }
    return hex(v);
}

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

std::string imm_for(const std::string& mn)
{
    if (starts(mn, "adds") || starts(mn, "subs")) {
        const char* q[] = {"#1", "#2", "#4"};
        return q[rnd(3)];
    }
    if (starts(mn, "inc") || starts(mn, "dec")) return rnd(2) ? "#1" : "#2";
    if (mn == "trapa") return "#" + std::to_string(rnd(4));
    if (mn[0] == 'b') return "#" + std::to_string(rnd(8));   // bit operations
    if (mn == "ldc" || mn == "andc" || mn == "orc" || mn == "xorc") return "#" + num_bits(8);
    if (mn.size() > 2 && mn.compare(mn.size() - 2, 2, ".w") == 0) return "#" + num_bits(16);
    if (mn.size() > 2 && mn.compare(mn.size() - 2, 2, ".l") == 0) return "#" + num_bits(32);
    return "#" + num_bits(8);
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Replaces every register, immediate, displacement and address of an
// operand list by a random one of the same kind and width.
std::string randomize(const std::string& mn, const std::string& ops)
{
    std::string out;
    std::size_t i = 0, n = ops.size();
    while (i < n) {
        if (ops.compare(i, 2, "@(") == 0) {   // @(disp:16|24,ern)
            std::size_t colon = ops.find(':', i);
            std::string w = ops.substr(colon + 1, 2);
            out += "@(" + num_bits(w == "16" ? 16 : 24) + ":" + w + ",";
            i = ops.find(',', colon) + 1;
        } else if (ops.compare(i, 2, "@@") == 0) {   // @@aa:8
            out += "@@" + hex(rnd(128) * 2) + ":8";
            i = ops.find(':', i) + 2;
        } else if (ops.compare(i, 3, "@0x") == 0) {   // @aa:8|16|24
            std::size_t colon = ops.find(':', i);
            std::size_t end = colon + 1;
            while (end < n && digit(ops[end])) ++end;
            std::string w = ops.substr(colon + 1, end - colon - 1);
            std::string v = num_bits(static_cast<unsigned>(std::stoi(w)));
            if (mn == "jmp" || mn == "jsr") v = hex(std::stoul(v, nullptr, 16) & ~1ul);
            out += "@" + v + ":" + w;
            i = end;
        } else if (ops[i] == '#') {
            out += imm_for(mn);
            ++i;
            while (i < n && (digit(ops[i]) || ops[i] == 'x' || (ops[i] >= 'a' && ops[i] <= 'f'))) ++i;
        } else if (ops.compare(i, 2, "er") == 0 && i + 2 < n && digit(ops[i + 2])) {
            out += "er" + std::to_string(rnd(8));
            i += 3;
        } else if (ops[i] == 'r' && i + 1 < n && digit(ops[i + 1])) {
            if (i + 2 < n && (ops[i + 2] == 'h' || ops[i + 2] == 'l')) {
                out += "r" + std::to_string(rnd(8)) + (rnd(2) ? "h" : "l");
                i += 3;
            } else {
                out += std::string(rnd(2) ? "r" : "e") + std::to_string(rnd(8));
                i += 2;
            }
        } else if (ops[i] == 'e' && i + 1 < n && digit(ops[i + 1])) {
            out += std::string(rnd(2) ? "r" : "e") + std::to_string(rnd(8));
            i += 2;
        } else {
            out += ops[i++];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: random_forms ALLFORMS.S OUT.S SEED COPIES\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "random_forms: cannot read " << argv[1] << "\n";
        return 1;
    }
    rng.seed(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    int copies = std::atoi(argv[4]);
    std::ostringstream out;
    out << "\t.h8300h\n\t.section .text\n\t.global _start\n_start:\n";
    std::string line;
    unsigned label = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t' || line[1] == '.') continue;
        std::string body = line.substr(1);
        std::string mn = body.substr(0, body.find(' '));
        std::string ops = body.size() > mn.size() ? body.substr(mn.size() + 1) : "";
        for (int c = 0; c < copies; ++c) {
            std::size_t lp = ops.find("lbl_");
            if (lp != std::string::npos) {
                // A branch: a fresh label behind or ahead, at a random distance.
                // The gap is filled with "adds #1,er0" words; now and then a
                // 16-bit branch gets a long gap of zero bytes (objdump folds those).
                std::string width = ops.substr(ops.find(':') + 1);
                unsigned gap = rnd(width == "8" ? 60 : 200);
                std::string fill = "\t.rept " + std::to_string(gap) + "\n\tadds #1,er0\n\t.endr\n";
                if (width != "8" && rnd(12) == 0)
                    fill = "\t.space " + std::to_string(2 * (1000 + rnd(6000))) + "\n";
                std::string l = "L" + std::to_string(label++);
                if (rnd(2))
                    out << l << ":\n" << fill << "\t" << mn << " " << l << ":" << width << "\n";
                else
                    out << "\t" << mn << " " << l << ":" << width << "\n" << fill << l << ":\n";
                continue;
            }
            out << "\t" << mn << (ops.empty() ? "" : " " + randomize(mn, ops)) << "\n";
        }
    }
    std::ofstream o(argv[2]);
    o << out.str();
    if (!o) {
        std::cerr << "random_forms: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
