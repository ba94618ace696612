// The power-at-command fault: follows the flashing host's frames after the
// boot phase (the firmware's length and bytes, then commands "e", "w" with 3
// address bytes and 512 data bytes, "r" with 3 address bytes) and tells when
// the Kth command byte arrives.
#pragma once

#include <cstdint>

namespace board {

class CommandFault {
public:
    // `at_command`: the command that fails the power (from 1); 0 never.
    explicit CommandFault(std::uint64_t at_command) : at_(at_command) {}

    // Power on: the count starts again.
    void power_on() { commands_ = 0, state_ = State::off; }
    // The boot ROM started the uploaded program: the firmware frame follows.
    void program_started() { state_ = State::size_high; }
    // Reset or power loss: the frames are no longer followed.
    void stop() { state_ = State::off; }
    // A byte from the host, as sent; true when power fails now.
    bool byte_from_host(std::uint8_t byte);

private:
    enum class State { off, size_high, size_low, firmware, command, args };
    std::uint64_t at_;
    std::uint64_t commands_ = 0;
    State state_ = State::off;
    std::uint32_t left_ = 0;
};

} // namespace board
