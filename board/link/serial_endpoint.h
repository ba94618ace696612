// The far end of one SCI's line: the host on SCI1, the --link0 peer on SCI0.
// What it sends travels one character time a byte to the SCI's receive pin;
// what the SCI sends reaches `receive` as the far end's receiver reads it.
#pragma once

#include "host_line.h"
#include "sci.h"

#include <cstdint>
#include <functional>

namespace board {

class SerialEndpoint {
public:
    // `name` says whose bytes are lost in the trace ("the host", "SCI0's line").
    SerialEndpoint(Scheduler& sched, Trace& trace, const Faults& faults, double clock_hz, Sci& sci,
                   const char* name);
    SerialEndpoint(const SerialEndpoint&) = delete;
    SerialEndpoint& operator=(const SerialEndpoint&) = delete;

    // Bytes written at `baud`: they arrive one character time apart, the
    // first one character time after `sent_at` (default: now) or when the
    // line is free. Lost while the chip has no power.
    void send(const std::uint8_t* bytes, std::size_t n, double baud, States sent_at = never);
    // The rate this end is set to (for the bytes it reads).
    void set_baud(double baud) { line_.set_host_baud(baud); }
    double baud() const { return line_.host_baud(); }
    // This end reads at whatever rate the SCI sends (a console).
    void follow_chip_rate() { line_.follow_chip_rate(true); }
    // The SCI's bytes as this end's receiver reads them.
    std::function<void(std::uint8_t)> receive;

    // Bytes sent that have not arrived yet, and when the last of them does.
    std::size_t backlog() const { return line_.backlog(); }
    States busy_until() const { return line_.busy_until(); }
    // Bytes sent that arrived since the last power-on.
    std::uint64_t bytes_arrived() const { return line_.host_bytes(); }

    // Sees each byte as it was sent, when it arrives; false: the chip takes
    // no more.
    void on_arrival(std::function<bool(std::uint8_t)> f) { line_.on_arrival = std::move(f); }
    void power_on();
    // The bytes on their way are lost.
    void power_off();

private:
    Scheduler& sched_;
    Trace& trace_;
    HostLine line_;
    const char* name_;
    bool powered_ = false;
};

} // namespace board
