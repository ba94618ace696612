// A C program of the kit (its flash image NAME.bin and its symbols NAME.sym
// from h8300-hms-nm) on the virtual board, driven in simulated time: calls
// of single routines with chosen registers, or the whole program from the
// reset vector.
#pragma once

#include "board.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct kit_call {
    std::uint32_t er0 = 0;
    std::array<std::uint32_t, 8> er{}; // all registers once the routine returned
    std::uint64_t states = 0;          // from the first instruction to the return
    bool returned = false;
};

class kit_board {
public:
    // `program`: base name in the C examples folder (e.g. "hello").
    explicit kit_board(const std::string& program);

    std::uint32_t symbol(const std::string& name) const;
    // Calls the routine at `name` (C name with its leading underscore) with
    // ER0..ER2 = args and ER3..ER6 set to marks, from a stack at the end of
    // RAM; it returns into the start-up file's SLEEP.
    kit_call call(const std::string& name, std::uint32_t a0, std::uint32_t a1 = 0, std::uint32_t a2 = 0);
    // Runs the program from its reset vector until it sleeps with interrupts
    // masked (its end) or `budget` states have passed; true when it ended.
    bool run_program(std::uint64_t budget);
    // Runs for `states` more (with input sent meanwhile).
    void run_for(std::uint64_t states);

    void poke(std::uint32_t addr, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> peek(std::uint32_t addr, std::size_t n);

    board::Trace trace;
    board::Board board;
    std::vector<std::uint8_t> to_host;
    std::uint64_t exit_seen_at = 0; // state count when the end SLEEP was reached

private:
    std::map<std::string, std::uint32_t> symbols_;
    std::uint32_t exit_sleep_ = 0;
    bool at_exit_ = false;
};

std::string c_examples_dir();
