// Bytes the board has sent that the host has not taken yet, each with the
// simulated time it is due at the host (the end of its stop bit).
#pragma once

#include "scheduler.h"
#include "timing_log.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace board {

class HostOutput {
public:
    explicit HostOutput(TimingLog& log) : log_(log) {}
    void push(std::uint8_t byte, States due, States char_states)
    {
        bytes_.push_back({byte, due, char_states});
        last_pushed_ = due;
    }
    // When the last byte sent so far (written or not) was due.
    const States& last_pushed() const { return last_pushed_; }
    // A host that does not read holds the board back rather than letting its
    // output pile up without end.
    bool full() const { return bytes_.size() > max_backlog; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    // When the first byte waiting is due.
    States next_due() const { return bytes_.empty() ? never : bytes_.front().due; }
    // When the last byte waiting is due.
    States last_due() const { return bytes_.empty() ? never : bytes_.back().due; }
    // Writes the bytes due by `until` that `fd` takes now. When nobody
    // listens (EIO on a pseudo-terminal's master) the bytes are gone, as on
    // a line without a receiver; error() then tells why.
    void flush(int fd, States until = never);
    // The errno of the last write that failed for good (0: none).
    int error() const { return error_; }
    // The master took no more at the last flush: wait until it can.
    bool blocked() const { return blocked_; }
    void clear() { bytes_.clear(); }

    static constexpr std::size_t max_backlog = 65536;

private:
    struct Byte {
        std::uint8_t value;
        States due, char_states;
    };
    TimingLog& log_;
    std::deque<Byte> bytes_;
    bool blocked_ = false;
    int error_ = 0;
    States last_pushed_ = never;
};

} // namespace board
