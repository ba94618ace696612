// Framing of the GDB remote serial protocol: "$payload#cs" packets with a
// two-digit checksum (the sum of the payload's bytes modulo 256), the
// acknowledgements "+" and "-", and the interrupt byte 0x03 outside a packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace board::gdb {

// The longest payload taken; the stub offers this as its PacketSize.
constexpr std::size_t max_packet = 0x4000;

// Reads the client's bytes one at a time and says what each completes.
class Framer {
public:
    enum class Event {
        none,           // the byte belongs to something not yet complete
        packet,         // payload() holds a packet whose checksum is right
        bad_checksum,   // payload() holds it; detail() says both sums
        cut_off,        // a "$" began a new packet inside one; payload() holds the old part
        too_long,       // the packet outgrew max_packet; its bytes up to "#" are dropped
        ack, nack,      // "+" or "-"
        interrupt,      // 0x03 outside a packet
        stray,          // any other byte outside a packet
    };
    Event feed(std::uint8_t byte);
    const std::string& payload() const { return payload_; }
    const std::string& detail() const { return detail_; }
    // Inside a packet: the bytes so far (for a client that leaves mid-packet).
    bool in_packet() const { return state_ != State::idle; }
    std::string partial() const { return "$" + (fresh_ ? std::string() : payload_); }

private:
    enum class State { idle, data, sum1, sum2 } state_ = State::idle;
    std::string payload_, detail_;
    unsigned sum_ = 0, given_ = 0;
    bool overflow_ = false;
    bool fresh_ = false;   // payload_ still holds a cut-off packet
};

// "$payload#cs" for a reply.
std::string frame(const std::string& payload);
// Binary data of an X packet: "}" escapes the next byte (xor 0x20).
std::string unescape(const std::string& data);
// A payload shown in a trace line: printable bytes as they are, others as \xNN,
// at most `limit` bytes of it.
std::string printable(const std::string& bytes, std::size_t limit = 64);

} // namespace board::gdb
