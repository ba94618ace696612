// A fault injector, not part of the chip: it follows the writer firmware's
// command frames on the host's line only to cut the power at the Kth command
// (--fault power-at-command). Nothing on the board depends on what it reads.
#include "command_fault.h"

namespace board {

namespace {
constexpr std::uint32_t address_bytes = 3, block_bytes = 512;
}

bool CommandFault::byte_from_host(std::uint8_t byte)
{
    switch (state_) {
    case State::off:
        return false;
    case State::size_high:
        left_ = std::uint32_t(byte) << 8;
        state_ = State::size_low;
        return false;
    case State::size_low:
        left_ |= byte;
        state_ = left_ ? State::firmware : State::command;
        return false;
    case State::firmware:
    case State::args:
        if (--left_ == 0)
            state_ = State::command;
        return false;
    case State::command:
        if (byte != 'e' && byte != 'w' && byte != 'r')
            return false;
        ++commands_;
        if (byte != 'e') {
            left_ = byte == 'w' ? address_bytes + block_bytes : address_bytes;
            state_ = State::args;
        }
        return at_ && commands_ == at_;
    }
    return false;
}

} // namespace board
