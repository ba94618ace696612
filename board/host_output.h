// Bytes the board has sent that the host has not taken yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace board {

class HostOutput {
public:
    void push(std::uint8_t byte) { bytes_.push_back(byte); }
    // A host that does not read holds the board back rather than letting its
    // output pile up without end.
    bool full() const { return bytes_.size() > max_backlog; }
    bool empty() const { return bytes_.empty(); }
    // Writes what the master takes now. When nobody listens (EIO) the bytes
    // are gone, as on a line without a receiver.
    void flush(int master);
    void clear() { bytes_.clear(); }

    static constexpr std::size_t max_backlog = 65536;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace board
