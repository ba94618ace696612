// Faults injected for reliability tests, parsed from --fault options.
#pragma once

#include "scheduler.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace board {

struct Faults {
    bool boot_silent = false;                           // boot-silent
    bool erase_fails = false;                           // erase-fail
    std::vector<std::pair<std::uint32_t, int>> cell_pulses; // cell=ADDR:pulses=N
    std::vector<std::uint32_t> cell_never;              // cell=ADDR:never
    std::vector<std::pair<std::uint32_t, int>> stuck;   // stuck=ADDR:BIT
    double noise = 0;                                   // noise=RATE (per bit)
    std::uint64_t seed = 1;                             // seed=N
    std::vector<std::uint64_t> drop;                    // drop=N (Nth byte from the host)
    States power_after = never;                         // power-after=STATES
    std::uint64_t power_at_command = 0;                 // power-at-command=K
};

// Adds one --fault value to `faults`; on a bad value returns false with a
// message in `error`.
bool parse_fault(const std::string& text, Faults& faults, std::string& error);

extern const char* const fault_help;

} // namespace board
