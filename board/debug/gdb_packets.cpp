/*
 * Turns a byte stream into GDB packets and back: the framer is a state machine fed one byte at a
 * time, and the free functions build replies, undo binary escapes and make bytes readable for a
 * trace. The checksum runs over the payload as sent, so unescaping comes after framing. payload_
 * outlives the event that announces it and is cleared only as the next packet comes in.
 */
#include "gdb_packets.h"

#include "numbers.h"

#include <cstdio>

namespace board::gdb {

Framer::Event Framer::feed(std::uint8_t c)
{
    switch (state_) {
    case State::idle:
        if (c == '$') {
            payload_.clear();
            sum_ = 0;
            overflow_ = false;
            fresh_ = false;
            state_ = State::data;
            return Event::none;
        }
        if (c == '+')
            return Event::ack;
        if (c == '-')
            return Event::nack;
        if (c == 0x03)
            return Event::interrupt;
        return Event::stray;
    case State::data:
        if (c == '#') {
            // The new packet is empty, as in "$ab$#00": without this the old "ab" would be
            // reported as its payload.
            if (fresh_) {
                payload_.clear();
                fresh_ = false;
            }
            state_ = State::sum1;
            return Event::none;
        }
        if (fresh_) {
            // The old part was handed out with cut_off; a new packet's bytes follow.
            payload_.clear();
            fresh_ = false;
        }
        // In "$ab$cd#c7" the second "$" reports cut_off while payload_ is still "ab"; the "c"
        // after it clears that.
        if (c == '$') {
            // Whatever came before is lost; payload() shows it once.
            sum_ = 0;
            overflow_ = false;
            fresh_ = true;
            return Event::cut_off;
        }
        sum_ = (sum_ + c) & 0xFF;
        if (payload_.size() < max_packet)
            payload_ += static_cast<char>(c);
        else
            overflow_ = true;
        return Event::none;
    case State::sum1:
        given_ = static_cast<unsigned>(hex_digit_value(c)) << 4;
        if (hex_digit_value(c) < 0)
            given_ = 0x100;   // never matches
        state_ = State::sum2;
        return Event::none;
    case State::sum2: {
        state_ = State::idle;
        if (hex_digit_value(c) < 0)
            given_ = 0x100;
        else if (given_ < 0x100)
            given_ |= static_cast<unsigned>(hex_digit_value(c));
        // Tested before the checksum: payload_ lacks the bytes past max_packet, even when the sum,
        // which counts them all, is right.
        if (overflow_)
            return Event::too_long;
        if (given_ != sum_) {
            char text[64];
            if (given_ < 0x100)
                std::snprintf(text, sizeof text, "sent %02x, computed %02x", given_, sum_);
            else
                std::snprintf(text, sizeof text, "not two hex digits, computed %02x", sum_);
            detail_ = text;
            return Event::bad_checksum;
        }
        return Event::packet;
    }
    }
    return Event::none;
}

// The payload goes out as it is, so it must not hold a raw "$" or "#". "OK" sums to 0x4F + 0x4B =
// 0x9A and gives "$OK#9a".
std::string frame(const std::string& payload)
{
    unsigned sum = 0;
    for (unsigned char c : payload)
        sum = (sum + c) & 0xFF;
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum);
    return "$" + payload + tail;
}

std::string unescape(const std::string& data)
{
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The bytes 7D 03 give 03 xor 20 = 23, a "#". A "}" at the very end has nothing to escape
        // and is kept.
        if (data[i] == '}' && i + 1 < data.size())
            out += static_cast<char>(data[++i] ^ 0x20);
        else
            out += data[i];
    }
    return out;
}

std::string printable(const std::string& bytes, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped too, as \x5c, so that a \xNN in the output stands for one byte
        // and not for four typed characters.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > limit)
        out += "...";
    return out;
}

} // namespace board::gdb
