// Reads an objdump listing (-d -t) of a target program: its instructions
// with address, bytes and text, and its symbols.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct listed_instruction {
    std::uint32_t address;
    std::vector<unsigned char> bytes;
    std::string text; // mnemonic and operands, separated by one space
};

struct listing {
    std::vector<listed_instruction> instructions;
    std::map<std::string, std::uint32_t> symbols;
    bool loaded = false;
};

listing read_listing(const std::string &path);
