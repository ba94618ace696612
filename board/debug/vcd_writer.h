// A Value Change Dump of one-bit wires in scopes, one time unit per state
// of the chip's clock ("$timescale 62500 ps" at 16 MHz).
//
// Changes may come out of time order (a received character is known once
// it has arrived, a character sent is known from its start): they wait in
// memory, sorted, until the present has moved on by the longest delay seen
// (at least a character time at 300 baud), and then go to a temporary body
// file. finish() writes the header (the
// wires in use are only known then) and copies the body after it.
#pragma once

#include "scheduler.h"
#include "side_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace board {

class VcdWriter {
public:
    using Wire = unsigned;

    explicit VcdWriter(double clock_hz);
    ~VcdWriter();
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    // The temporary body file; false with the reason in errno.
    bool open();
    // Scopes appear in the file in the order they are named here.
    void scope(const std::string& name);
    // A wire with its level at time 0; `order` sorts it within its scope.
    Wire wire(const std::string& scope, const std::string& name, bool initial, int order);
    // The wire's level from time `t` on.
    void change(States t, Wire w, bool level);
    // Forgets the changes of `w` after `t` that are still waiting.
    void drop_after(Wire w, States t);
    // The present: a change that comes later is not earlier than this by
    // more than the longest delay seen so far (or a change of the TxD kind,
    // in the future). Writes what is final.
    void advance(States now);
    // The header, the initial levels and every change, then the end time.
    bool finish(SideFile& out, States end);
    // Why the temporary body file failed (an errno value).
    int body_error() const { return body_errno_ ? body_errno_ : EIO; }

    // The timescale line for a clock (e.g. "62500 ps").
    static std::string timescale(double clock_hz);
    // A wire's identifier code (printable characters '!' to '~').
    static std::string code(Wire w);

private:
    struct WireInfo {
        std::string scope, name;
        bool initial, level;
        int order;
    };
    struct Change {
        States t;
        std::uint64_t seq;
        Wire w;
        bool level;
    };
    void write_until(States limit);   // the waiting changes before `limit`

    double clock_hz_;
    std::FILE* body_ = nullptr;
    bool body_failed_ = false;
    int body_errno_ = 0;
    std::vector<std::string> scopes_;
    std::vector<WireInfo> wires_;
    std::vector<Change> waiting_;
    std::uint64_t seq_ = 0;
    States now_ = 0, delay_ = 0;   // the present, the longest delay of a change behind it
    States min_delay_;
    std::size_t kept_ = 0;         // changes left waiting by the last write
    States written_ = 0;           // the time of the last timestamp in the body
};

} // namespace board
