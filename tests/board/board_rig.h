// A board driven from C++ in simulated time: bytes to SCI1 and what comes
// back, and the boot-mode upload, without a pseudo-terminal.
#pragma once

#include "board.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace board {

inline std::vector<std::uint8_t> load_test_program(const std::string& name)
{
    std::ifstream in(std::string(BOARD_TEST_ASM_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct BoardRig {
    Trace trace;
    std::unique_ptr<Board> board;
    std::vector<std::uint8_t> got;
    double baud = 9600;

    explicit BoardRig(BoardConfig config = {}, bool capture_trace = true)
    {
        if (capture_trace)
            trace.capture();
        board = std::make_unique<Board>(config, trace);
        board->sci1_end().receive = [this](std::uint8_t b) { got.push_back(b); };
        board->sci1_end().set_baud(baud);
        board->power_on();
    }
    void set_rate(double b)
    {
        baud = b;
        board->sci1_end().set_baud(b);
    }
    void send(std::vector<std::uint8_t> bytes) { board->sci1_end().send(bytes.data(), bytes.size(), baud); }
    // Runs until `count` bytes have come back in all, or `max` states passed,
    // or the board can do nothing more without input.
    bool await(std::size_t count, States max = 50'000'000)
    {
        States end = board->now() + max;
        while (got.size() < count && board->now() < end)
            if (board->run(std::min(end, board->now() + 10000)) == Board::Run::idle)
                break;
        return got.size() >= count;
    }
    // Boot-mode upload as the host does it; returns the final answer byte
    // (0xAA when the program was started) or -1 when the board fell silent.
    int boot(const std::vector<std::uint8_t>& program)
    {
        got.clear();
        while (got.empty()) {
            send(std::vector<std::uint8_t>(64, 0x00));
            if (!await(1, 2'000'000) && board->scheduler().next_time() == never)
                return -1;
        }
        send({0x55});
        while (true) {
            std::size_t n = got.size();
            if (!await(n + 1))
                return -1;
            if (got.back() != 0x00)
                break;
        }
        if (got.back() != 0xAA)
            return -1;
        std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(program.size() >> 8),
                                           static_cast<std::uint8_t>(program.size())};
        frame.insert(frame.end(), program.begin(), program.end());
        for (std::uint8_t b : frame) {
            std::size_t n = got.size();
            send({b});
            if (!await(n + 1))
                return -1;
        }
        std::size_t n = got.size();
        if (!await(n + 1))
            return -1;
        int answer = got.back();
        got.clear();
        // Let the answer's stop bit pass, so the program is running.
        board->run(board->now() + 20000);
        return answer;
    }
};

} // namespace board
