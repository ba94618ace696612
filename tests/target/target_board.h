// The virtual board with the target programs on it, driven from the host's
// side of SCI1's line in simulated time, for the tests of the write-program
// and the writer firmware.
#pragma once

#include "board.h"
#include "listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

constexpr double boot_baud = 9600;
constexpr double writer_baud = 38400;
constexpr std::uint32_t load_address = 0xFFF300;
constexpr std::uint32_t firmware_stack_top = 0xFFFEFC;
constexpr std::uint8_t ACK = 0x06, NAK = 0x15;

// A command of the writer firmware: the command byte, 3 address bytes, data.
inline std::vector<std::uint8_t> frame(std::uint8_t cmd, std::uint32_t addr,
                                       const std::vector<std::uint8_t> &data = {})
{
    std::vector<std::uint8_t> f(4 + data.size());
    f[0] = cmd;
    f[1] = static_cast<std::uint8_t>(addr >> 16);
    f[2] = static_cast<std::uint8_t>(addr >> 8);
    f[3] = static_cast<std::uint8_t>(addr);
    std::copy(data.begin(), data.end(), f.begin() + 4);
    return f;
}

// One line of the board's trace: "STATES SOURCE TEXT".
struct trace_event {
    board::States at;
    std::string source;
    std::string text;
};

class target_board {
public:
    explicit target_board(const board::BoardConfig &config = board::BoardConfig{});

    // The whole boot phase as tarn runs it: synchronisation at 9600 baud,
    // the write-program with its echoes, the erase-end byte, then at 38400
    // baud the count and the firmware, followed at once by `after`. Returns
    // false (with a note in `failure`) when the chip does not answer.
    bool boot(const std::vector<std::uint8_t> &after = {});
    // Skips the boot phase: the firmware in RAM at 0xFFF300 and SCI1 as the
    // write-program leaves it (BRR1 = 12, 38462 baud, TE and RE on); with
    // `brr` another rate, which the host then also uses.
    void start_firmware(std::uint8_t brr = 12);
    // The write-program alone, started at 0xFFF300 with BRR1 = `brr`. Its
    // labels from 0x26 on are also watched in the copy, as "NAME@copy".
    void start_write_program(std::uint8_t brr);

    void send(const std::vector<std::uint8_t> &bytes, double baud = writer_baud);
    // Runs until `done` holds or `budget` states have gone by.
    bool run_until(const std::function<bool()> &done, board::States budget);
    // Runs for `states` (or until nothing can happen without new input).
    void run_for(board::States states);
    // Waits for `n` more bytes to the host; returns them (fewer on time-out).
    std::vector<std::uint8_t> receive(std::size_t n, board::States budget = 40'000'000);

    // Times at which the CPU began the instruction at `label` (listing
    // symbol of the running program), since the last clear_marks().
    const std::vector<board::States> &marks(const std::string &label);
    // ER0..ER7 at each of those times.
    const std::vector<std::array<std::uint32_t, 8>> &mark_registers(const std::string &label);
    void clear_marks();
    std::uint32_t symbol(const std::string &label) const;

    std::vector<trace_event> events(const std::string &source) const;
    std::vector<trace_event> events_since(board::States t, const std::string &source) const;

    board::Trace trace;
    board::Board board;
    listing firmware_listing, write_program_listing;
    std::vector<std::uint8_t> to_host;
    std::vector<board::States> to_host_at;
    std::uint32_t lowest_sp = 0xFFFFFFFF; // while the firmware ran
    std::string failure;

private:
    void watch(const listing &l, std::int32_t shift = 0, const std::string &suffix = "");
    std::map<std::uint32_t, std::vector<board::States>> marks_;
    std::map<std::uint32_t, std::vector<std::array<std::uint32_t, 8>>> mark_registers_;
    std::map<std::uint32_t, std::string> watched_;
    std::map<std::string, std::uint32_t> symbols_;
    bool firmware_running_ = false;
};
